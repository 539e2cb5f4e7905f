// Popup menus and the notification-area icon on GTK 3, in place of the Windows
// notification-area icon with its hidden message window. The icon goes where
// the desktop shows it: as a StatusNotifierItem (tray_sni.cpp) while a watcher
// on the session bus holds it, otherwise as a GtkStatusIcon in the XEmbed tray,
// and it moves between the two when the watcher comes or goes. Never both: a
// desktop that proxies XEmbed icons into its D-Bus tray would show two.
//
// The GtkStatusIcon's button press and release events become Click Down/Up
// with the button, a double click also DoubleClick, and a right-button release
// opens the menu next to the tray. GtkStatusIcon reports no pointer crossing or
// motion, so Enter, Move and Leave are not delivered (no polling either).
#include <cstdint>

#include "platform/callback_guard.h"
#include "platform/linux/gui/app_state.h"
#include "platform/linux/gui/tray_state.h"

// GtkStatusIcon is deprecated in GTK 3, yet it is the only way into an XEmbed tray.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace vandrel::platform {

namespace {

void on_item_activate(GtkMenuItem*, gpointer data) {
  guarded("a menu item", [data] {
    const menu_item::impl& item = *static_cast<const menu_item::impl*>(data);
    deliver_menu_event(item.app, item.id);
  });
}

std::string fresh_menu_id() {
  static std::uint64_t count = 0;
  return "menu-" + std::to_string(++count);
}

tray_icon_event pointer_event(const tray_icon::impl& tray, const GdkEventButton& press) {
  tray_icon_event event;
  event.id = tray.attributes.id;
  event.cursor_x = press.x_root;
  event.cursor_y = press.y_root;
  GdkRectangle area{};
  if (gtk_status_icon_get_geometry(tray.xembed, nullptr, &area, nullptr)) {
    event.rect_x = area.x;
    event.rect_y = area.y;
    event.rect_width = static_cast<std::uint32_t>(std::max(area.width, 0));
    event.rect_height = static_cast<std::uint32_t>(std::max(area.height, 0));
  }
  switch (press.button) {
    case 2:
      event.button = tray_icon_event::mouse_button::middle;
      break;
    case 3:
      event.button = tray_icon_event::mouse_button::right;
      break;
    default:
      event.button = tray_icon_event::mouse_button::left;
  }
  return event;
}

void open_menu(const tray_icon::impl& tray, const GdkEventButton& release) {
  if (!tray.attributes.popup_menu) return;
  GtkWidget* popup = tray.attributes.popup_menu->state().widget;
  gtk_menu_popup(GTK_MENU(popup), nullptr, nullptr, gtk_status_icon_position_menu, tray.xembed,
                 release.button, release.time);
}

gboolean button_pressed(GdkEventButton* press, gpointer data) {
  const tray_icon::impl& tray = *static_cast<const tray_icon::impl*>(data);
  if (press->button < 1 || press->button > 3) return FALSE;
  tray_icon_event event = pointer_event(tray, *press);
  if (press->type == GDK_BUTTON_PRESS) {
    event.type = tray_icon_event::kind::click;
    event.state = tray_icon_event::button_state::down;
    deliver_icon_event(tray, event);
  } else if (press->type == GDK_2BUTTON_PRESS) {
    // GTK has sent the second press as a plain press already.
    event.type = tray_icon_event::kind::double_click;
    deliver_icon_event(tray, event);
  }
  return TRUE;
}

gboolean button_released(GdkEventButton* release, gpointer data) {
  const tray_icon::impl& tray = *static_cast<const tray_icon::impl*>(data);
  if (release->button < 1 || release->button > 3) return FALSE;
  tray_icon_event event = pointer_event(tray, *release);
  event.type = tray_icon_event::kind::click;
  event.state = tray_icon_event::button_state::up;
  deliver_icon_event(tray, event);
  const bool left = event.button == tray_icon_event::mouse_button::left;
  if (event.button == tray_icon_event::mouse_button::right ||
      (left && tray.attributes.menu_on_left_click))
    open_menu(tray, *release);
  return TRUE;
}

gboolean on_button_press(GtkStatusIcon*, GdkEventButton* press, gpointer data) {
  return guarded(
      "a tray icon press", [&] { return button_pressed(press, data); }, TRUE);
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* release, gpointer data) {
  return guarded(
      "a tray icon release", [&] { return button_released(release, data); }, TRUE);
}

}  // namespace

result<menu_item> new_menu_item(const app_handle& app, std::string id, std::string text,
                                bool enabled, std::optional<std::string> accelerator) {
  return ask_ui(app,
                [app, id = std::move(id), text = std::move(text), enabled,
                 accelerator = std::move(accelerator)]() -> result<menu_item> {
                  auto item = std::make_shared<menu_item::impl>(app);
                  item->id = id;
                  item->text = text;
                  item->enabled = enabled;
                  item->widget = gtk_menu_item_new_with_label(text.c_str());
                  g_object_ref_sink(item->widget);
                  gtk_widget_set_sensitive(item->widget, enabled);
                  if (accelerator && !accelerator->empty()) {
                    // Shown beside the text; the tray menu has no window to bind keys to.
                    guint key = 0;
                    GdkModifierType modifiers{};
                    gtk_accelerator_parse(accelerator->c_str(), &key, &modifiers);
                    if (key != 0) {
                      GtkWidget* label = gtk_bin_get_child(GTK_BIN(item->widget));
                      if (GTK_IS_ACCEL_LABEL(label))
                        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
                    }
                  }
                  gtk_widget_show(item->widget);
                  g_signal_connect(item->widget, "activate", G_CALLBACK(on_item_activate),
                                   item.get());
                  app.state().kept_alive.push_back(item);
                  return menu_item(item);
                });
}

result<menu> new_menu(const app_handle& app, const std::vector<menu_item>& items) {
  auto popup = std::make_shared<menu::impl>();
  if (status made = run_on_main_thread(app,
                                       [popup] {
                                         popup->id = fresh_menu_id();
                                         popup->widget = gtk_menu_new();
                                         g_object_ref_sink(popup->widget);
                                       });
      !made)
    return std::unexpected(made.error());
  for (const menu_item& item : items) {
    if (status added = run_on_main_thread(app,
                                          [popup, item] {
                                            gtk_menu_shell_append(GTK_MENU_SHELL(popup->widget),
                                                                  item.state().widget);
                                            popup->items.push_back(item);
                                          });
        !added)
      return std::unexpected(added.error());
  }
  // From another thread the steps above are queued; this waits until they ran.
  return ask_ui(app, [app, popup]() -> result<menu> {
    if (popup->widget == nullptr) return fail("the menu cannot be created");
    app.state().kept_alive.push_back(popup);
    return menu(popup);
  });
}

result<tray_icon> build_tray_icon(const app_handle& app, tray_icon_attributes attributes) {
  return ask_ui(app, [app, attributes = std::move(attributes)]() mutable -> result<tray_icon> {
    result<pixbuf_ptr> image = pixbuf_from_rgba(attributes.icon);
    if (!image) return std::unexpected(image.error());
    auto tray = std::make_shared<tray_icon::impl>(app);
    tray->image = std::move(*image);
    if (attributes.on_menu_event) app.state().menu_handlers.push_back(attributes.on_menu_event);
    tray->attributes = std::move(attributes);
    app.state().kept_alive.push_back(tray);
    // Kept alive above for the run, so the raw pointer stays good.
    tray_icon::impl* state = tray.get();
    const bool on_bus = start_status_notifier(*tray, [state](bool registered) {
      if (registered) {
        remove_xembed_icon(*state);
      } else {
        show_xembed_icon(*state);
      }
    });
    if (!on_bus) show_xembed_icon(*tray);
    return tray_icon(tray);
  });
}

void deliver_menu_event(const app_handle& app, const std::string& item_id) {
  const menu_event event{item_id};
  // A copy: a handler may register another one.
  const std::vector<menu_event_handler> handlers = app.state().menu_handlers;
  for (const auto& handler : handlers)
    if (handler) handler(app, event);
}

void deliver_icon_event(const tray_icon::impl& tray, const tray_icon_event& event) {
  if (tray.attributes.on_icon_event) tray.attributes.on_icon_event(tray.app, event);
}

void show_xembed_icon(tray_icon::impl& tray) {
  if (tray.xembed != nullptr) return;
  tray.xembed = gtk_status_icon_new_from_pixbuf(tray.image.get());
  gtk_status_icon_set_name(tray.xembed, tray.attributes.id.c_str());
  gtk_status_icon_set_title(tray.xembed, tray.attributes.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(tray.xembed, tray.attributes.tooltip.c_str());
  g_signal_connect(tray.xembed, "button-press-event", G_CALLBACK(on_button_press), &tray);
  g_signal_connect(tray.xembed, "button-release-event", G_CALLBACK(on_button_release), &tray);
  gtk_status_icon_set_visible(tray.xembed, TRUE);
}

void remove_xembed_icon(tray_icon::impl& tray) {
  if (tray.xembed == nullptr) return;
  // Released, not only hidden: a hidden icon keeps its window in the tray.
  g_signal_handlers_disconnect_by_data(tray.xembed, &tray);
  gtk_status_icon_set_visible(tray.xembed, FALSE);
  g_object_unref(tray.xembed);
  tray.xembed = nullptr;
}

}  // namespace vandrel::platform
