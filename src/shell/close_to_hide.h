// Close-to-hide: closing a window only hides it, so that the shell stays in
// the notification area. The window-event handler of the shell; UI thread.
#pragma once

#include "platform/window.h"

namespace vandrel::shell {

// A close request is refused and the window hidden; other events do nothing.
void close_to_hide(const platform::window_handle& window, platform::window_event& event);

}  // namespace vandrel::shell
