/*
 * Builds the notification-area icon with a show/hide item and a quit item, then handles its
 * events. Quit requests exit code 0. The show/hide item and a left click on the icon both go to
 * toggle_main_window, which may hand over to show_main_window; both return at once when no window
 * carries MAIN_WINDOW_LABEL.
 */
#include "shell/tray.h"

#include "context/resource_icon.h"
#include "platform/fatal.h"
#include "platform/window.h"

namespace vandrel::shell {

status build_tray(const platform::app_handle& app) {
  auto show_hide = platform::new_menu_item(app, std::string(MENU_ID_SHOW_HIDE),
                                           std::string(MENU_TEXT_SHOW_HIDE), true, std::nullopt);
  // Each step returns the first error it meets, and the later steps do not run.
  if (!show_hide) return std::unexpected(show_hide.error());
  auto quit = platform::new_menu_item(app, std::string(MENU_ID_QUIT), std::string(MENU_TEXT_QUIT),
                                      true, std::nullopt);
  if (!quit) return std::unexpected(quit.error());
  auto popup = platform::new_menu(app, {*show_hide, *quit});
  if (!popup) return std::unexpected(popup.error());

  // Checked only now: the window is on screen and the probe runs already.
  const auto& icon = platform::runtime_of(app).default_window_icon;
  // A missing icon ends the process through fatal_error instead of returning an error.
  if (!icon) platform::fatal_error("missing default window icon");

  platform::tray_icon_attributes attributes;
  attributes.id = std::string(TRAY_ICON_ID);
  attributes.icon = *icon;
  // Tray hosts on the session bus draw the icon at sizes of their own: the
  // icon group's other images go with it.
  for (const std::uint32_t side : context::ICON_GROUP_SIDES)
    if (side != icon->width || side != icon->height)
      if (auto image = context::load_resource_icon_at(side))
        attributes.other_sizes.push_back(std::move(*image));
  attributes.tooltip = std::string(TRAY_TOOLTIP);
  attributes.popup_menu = *popup;
  // A left click does not open the menu; on_tray_icon_event toggles the window on left-button
  // release instead.
  attributes.menu_on_left_click = false;
  attributes.on_menu_event = on_tray_menu_event;
  attributes.on_icon_event = on_tray_icon_event;
  auto tray = platform::build_tray_icon(app, std::move(attributes));
  if (!tray) return std::unexpected(tray.error());
  return {};
}

void on_tray_menu_event(const platform::app_handle& app, const platform::menu_event& event) {
  // Any other menu id is ignored.
  if (event.id == MENU_ID_QUIT) {
    platform::request_exit(app, 0);
  } else if (event.id == MENU_ID_SHOW_HIDE) {
    toggle_main_window(app);
  }
}

void on_tray_icon_event(const platform::app_handle& app, const platform::tray_icon_event& event) {
  using event_t = platform::tray_icon_event;
  // Only the release of a left click toggles, so a single click acts once and not on both press
  // and release.
  if (event.type == event_t::kind::click && event.button == event_t::mouse_button::left &&
      event.state == event_t::button_state::up)
    toggle_main_window(app);
}

void toggle_main_window(const platform::app_handle& app) {
  const auto window = platform::get_webview_window(app, MAIN_WINDOW_LABEL);
  if (!window) return;
  // Both questions are always asked, visible first; a failed one counts as no.
  const bool visible = platform::is_window_visible(*window).value_or(false);
  const bool minimized = platform::is_window_minimized(*window).value_or(false);
  // Example: a window that is visible but minimized is unminimized, shown and focused rather than
  // hidden, and a hidden one is shown.
  if (visible && !minimized) {
    (void)platform::hide_window(*window);
  } else {
    show_main_window(app);
  }
}

// Unminimize comes first so that a minimized window comes back as well as showing; a failed step
// does not stop the next one.
void show_main_window(const platform::app_handle& app) {
  const auto window = platform::get_webview_window(app, MAIN_WINDOW_LABEL);
  if (!window) return;
  (void)platform::unminimize_window(*window);
  (void)platform::show_window(*window);
  (void)platform::focus_window(*window);
}

}  // namespace vandrel::shell
