/*
 * Adapts one platform window to the geometry_window interface. Each query and each request
 * forwards to the matching platform call with the stored handle and returns that call's result or
 * status unchanged, adding no checks, retries or state of its own. Queries answer with a value or
 * an error, and requests answer only with a status.
 */
#include "shell/platform_geometry_window.h"

namespace vandrel::shell {

result<platform::physical_size> platform_geometry_window::inner_size() {
  return platform::inner_size(window_);
}
result<platform::physical_position> platform_geometry_window::outer_position() {
  return platform::outer_position(window_);
}
result<bool> platform_geometry_window::is_maximized() {
  return platform::is_window_maximized(window_);
}
result<bool> platform_geometry_window::is_minimized() {
  return platform::is_window_minimized(window_);
}
result<bool> platform_geometry_window::is_visible() { return platform::is_window_visible(window_); }
result<bool> platform_geometry_window::is_decorated() {
  return platform::is_window_decorated(window_);
}
result<bool> platform_geometry_window::is_fullscreen() {
  return platform::is_window_fullscreen(window_);
}

// The monitors are the application's, whatever the window's state.
result<std::vector<platform::monitor>> platform_geometry_window::monitors() {
  // The window's application is looked up on each call and then asked for its monitors.
  return platform::available_monitors(platform::window_app(window_));
}

status platform_geometry_window::set_decorations(bool decorated) {
  return platform::set_decorations(window_, decorated);
}
status platform_geometry_window::set_outer_position(platform::physical_position position) {
  return platform::set_outer_position(window_, position);
}
status platform_geometry_window::set_inner_size(platform::physical_size size) {
  return platform::set_inner_size(window_, size);
}
status platform_geometry_window::maximize() { return platform::maximize_window(window_); }
status platform_geometry_window::set_fullscreen(bool fullscreen) {
  return platform::set_fullscreen(window_, fullscreen);
}
// Showing and focusing are separate requests, so a caller that wants both calls them in turn and
// checks each.
status platform_geometry_window::show() { return platform::show_window(window_); }
status platform_geometry_window::focus() { return platform::focus_window(window_); }

}  // namespace vandrel::shell
