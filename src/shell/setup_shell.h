// The shell's setup routine: run once by the window shell on the UI thread
// when the event loop is ready, before any window exists.
#pragma once

#include <string>

#include "platform/app.h"

namespace vandrel::shell {

struct setup_state {
  std::string workspace_url;
};

// The main window at the loading page, then the probe thread, then the tray.
// A failure in a later step does not undo an earlier one.
status setup_shell(setup_state state, const platform::app_handle& app);

}  // namespace vandrel::shell
