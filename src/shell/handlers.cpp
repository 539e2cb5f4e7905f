/*
 * Shell callbacks: the quit address ends the app and its navigation is refused, a close only hides
 * the window, and a second launch shows the main window again.
 */
#include "shell/handlers.h"

#include "shell/tray.h"

namespace vandrel::shell {

bool on_main_navigation(const navigation_guard& guard, const platform::url& target) {
  const auto& host = platform::url_host(target);
  // Both the scheme and the host must match; a missing host never does.
  if (target.scheme == QUIT_SCHEME && host && *host == QUIT_HOST) {
    platform::request_exit(guard.app, 0);
    return false;
  }
  return true;
}

void on_window_event(const platform::window_handle& window, platform::window_event& event) {
  if (event.type != platform::window_event::kind::close_requested) return;
  platform::prevent_close(event);
  (void)platform::hide_window(window);
}

void on_second_instance(const platform::app_handle& app, std::vector<std::string>, std::string) {
  show_main_window(app);
}

}  // namespace vandrel::shell
