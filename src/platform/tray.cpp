// The tray half of the window shell that every backend shares: menus, their
// items and the icon are made on the UI thread and kept for the run, and a
// chosen item reaches every menu-event handler of the application.
#include <utility>

#include "platform/shell_core.h"

namespace vandrel::platform {

result<menu_item> new_menu_item(const app_handle& app, std::string id, std::string text,
                                bool enabled, std::optional<std::string> accelerator) {
  // Built on the UI thread through ask_ui. The impl exists before its native object so the backend
  // can read its fields, and the native is attached only on success; on failure nothing is kept.
  return ask_ui(app,
                [app, id = std::move(id), text = std::move(text), enabled,
                 accelerator = std::move(accelerator)]() -> result<menu_item> {
                  auto item = std::make_shared<menu_item::impl>(
                      menu_item::impl{app, id, text, enabled, accelerator, nullptr});
                  result<std::unique_ptr<native_object>> native =
                      app.state().native->create_menu_item(*item);
                  if (!native) return std::unexpected(native.error());
                  item->native = std::move(*native);
                  // The shell's kept_alive list keeps the impl and its native for the run, even
                  // after every returned handle is gone.
                  app.state().kept_alive.push_back(item);
                  return menu_item(item);
                });
}

result<menu> new_menu(const app_handle& app, const std::vector<menu_item>& items) {
  // The items are captured by value, so the menu's impl holds handles that share the items' impls.
  return ask_ui(app, [app, items]() -> result<menu> {
    auto popup = std::make_shared<menu::impl>(menu::impl{items, nullptr});
    result<std::unique_ptr<native_object>> native = app.state().native->create_menu(*popup);
    if (!native) return std::unexpected(native.error());
    popup->native = std::move(*native);
    app.state().kept_alive.push_back(popup);
    return menu(popup);
  });
}

result<tray_icon> build_tray_icon(const app_handle& app, tray_icon_attributes attributes) {
  return ask_ui(app, [app, attributes = std::move(attributes)]() mutable -> result<tray_icon> {
    auto tray =
        std::make_shared<tray_icon::impl>(tray_icon::impl{app, std::move(attributes), nullptr});
    result<std::unique_ptr<native_object>> native = app.state().native->create_tray_icon(*tray);
    if (!native) return std::unexpected(native.error());
    tray->native = std::move(*native);
    // Registered only once the native icon exists. The handler joins the application-wide list, so
    // it also hears items of menus that are not this icon's.
    if (tray->attributes.on_menu_event)
      app.state().menu_handlers.push_back(tray->attributes.on_menu_event);
    app.state().kept_alive.push_back(tray);
    return tray_icon(tray);
  });
}

// Handlers run in registration order on the copied list; empty ones are skipped.
void deliver_menu_event(const app_handle& app, const std::string& item_id) {
  const menu_event event{item_id};
  // A copy: a handler may register another one.
  const std::vector<menu_event_handler> handlers = app.state().menu_handlers;
  for (const auto& handler : handlers)
    if (handler) handler(app, event);
}

// Only this icon's own handler hears it, given the app the icon was built with.
void deliver_icon_event(const tray_icon::impl& tray, const tray_icon_event& event) {
  if (tray.attributes.on_icon_event) tray.attributes.on_icon_event(tray.app, event);
}

}  // namespace vandrel::platform
