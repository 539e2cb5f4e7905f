// The window-state facility, which remembers the geometry of windows between
// runs, as a plug-in of the window shell: it reads the file at set-up, applies
// each window's record when the window is created, follows the windows'
// events, writes the file at the final exit event, and offers the page
// commands "filename", "save_window_state" and "restore_state". The file lives
// in the roaming data folder, under the application identifier.
#pragma once

#include <string>

#include "platform/app.h"
#include "shell/window_state_record.h"

namespace vandrel::shell {

// Registered as "window-state". `flags` selects what is applied and recorded.
platform::plugin make_window_state_plugin(std::string file_name, state_flags flags);

}  // namespace vandrel::shell
