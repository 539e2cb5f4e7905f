/*
 * Vetoes only close requests and hides the window instead, ignoring whether hiding succeeded.
 */
#include "shell/close_to_hide.h"

namespace vandrel::shell {

void close_to_hide(const platform::window_handle& window, platform::window_event& event) {
  if (event.type != platform::window_event::kind::close_requested) return;
  platform::prevent_close(event);
  (void)platform::hide_window(window);
}

}  // namespace vandrel::shell
