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
#include "platform/linux/gui/tray_gtk.h"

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

tray_icon_event pointer_event(const gtk_tray& tray, const GdkEventButton& press) {
  tray_icon_event event;
  event.id = tray.record->attributes.id;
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

void open_menu(const gtk_tray& tray, const GdkEventButton& release) {
  if (!tray.record->attributes.popup_menu) return;
  GtkWidget* popup = menu_widget(*tray.record->attributes.popup_menu);
  gtk_menu_popup(GTK_MENU(popup), nullptr, nullptr, gtk_status_icon_position_menu, tray.xembed,
                 release.button, release.time);
}

gboolean button_pressed(GdkEventButton* press, gpointer data) {
  const gtk_tray& tray = *static_cast<const gtk_tray*>(data);
  if (press->button < 1 || press->button > 3) return FALSE;
  tray_icon_event event = pointer_event(tray, *press);
  if (press->type == GDK_BUTTON_PRESS) {
    event.type = tray_icon_event::kind::click;
    event.state = tray_icon_event::button_state::down;
    deliver_icon_event(*tray.record, event);
  } else if (press->type == GDK_2BUTTON_PRESS) {
    // GTK has sent the second press as a plain press already.
    event.type = tray_icon_event::kind::double_click;
    deliver_icon_event(*tray.record, event);
  }
  return TRUE;
}

gboolean button_released(GdkEventButton* release, gpointer data) {
  const gtk_tray& tray = *static_cast<const gtk_tray*>(data);
  if (release->button < 1 || release->button > 3) return FALSE;
  tray_icon_event event = pointer_event(tray, *release);
  event.type = tray_icon_event::kind::click;
  event.state = tray_icon_event::button_state::up;
  deliver_icon_event(*tray.record, event);
  const bool left = event.button == tray_icon_event::mouse_button::left;
  if (event.button == tray_icon_event::mouse_button::right ||
      (left && tray.record->attributes.menu_on_left_click))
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

result<std::unique_ptr<native_object>> create_gtk_menu_item(menu_item::impl& item) {
  auto native = std::make_unique<gtk_menu_item>();
  native->widget = gtk_menu_item_new_with_label(item.text.c_str());
  g_object_ref_sink(native->widget);
  gtk_widget_set_sensitive(native->widget, item.enabled);
  if (item.accelerator && !item.accelerator->empty()) {
    // Shown beside the text; the tray menu has no window to bind keys to.
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(item.accelerator->c_str(), &key, &modifiers);
    if (key != 0) {
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(native->widget));
      if (GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  }
  gtk_widget_show(native->widget);
  // The layer keeps the item's record for the run.
  g_signal_connect(native->widget, "activate", G_CALLBACK(on_item_activate), &item);
  return std::unique_ptr<native_object>(std::move(native));
}

result<std::unique_ptr<native_object>> create_gtk_menu(menu::impl& popup) {
  auto native = std::make_unique<gtk_menu>();
  native->widget = gtk_menu_new();
  if (native->widget == nullptr) return fail("the menu cannot be created");
  g_object_ref_sink(native->widget);
  for (const menu_item& item : popup.items)
    gtk_menu_shell_append(GTK_MENU_SHELL(native->widget),
                          static_cast<const gtk_menu_item&>(*item.state().native).widget);
  return std::unique_ptr<native_object>(std::move(native));
}

GtkWidget* menu_widget(const menu& popup) {
  return static_cast<const gtk_menu&>(*popup.state().native).widget;
}

result<std::unique_ptr<native_object>> create_gtk_tray_icon(tray_icon::impl& tray) {
  result<pixbuf_ptr> image = pixbuf_from_rgba(tray.attributes.icon);
  if (!image) return std::unexpected(image.error());
  auto native = std::make_unique<gtk_tray>(tray);
  native->image = std::move(*image);
  // Kept by the layer for the run, so the raw pointer stays good.
  gtk_tray* state = native.get();
  const bool on_bus = start_status_notifier(*state, [state](bool registered) {
    if (registered) {
      remove_xembed_icon(*state);
    } else {
      show_xembed_icon(*state);
    }
  });
  if (!on_bus) show_xembed_icon(*state);
  return std::unique_ptr<native_object>(std::move(native));
}

void show_xembed_icon(gtk_tray& tray) {
  if (tray.xembed != nullptr) return;
  const tray_icon_attributes& attributes = tray.record->attributes;
  tray.xembed = gtk_status_icon_new_from_pixbuf(tray.image.get());
  gtk_status_icon_set_name(tray.xembed, attributes.id.c_str());
  gtk_status_icon_set_title(tray.xembed, attributes.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(tray.xembed, attributes.tooltip.c_str());
  g_signal_connect(tray.xembed, "button-press-event", G_CALLBACK(on_button_press), &tray);
  g_signal_connect(tray.xembed, "button-release-event", G_CALLBACK(on_button_release), &tray);
  gtk_status_icon_set_visible(tray.xembed, TRUE);
}

void remove_xembed_icon(gtk_tray& tray) {
  if (tray.xembed == nullptr) return;
  // Released, not only hidden: a hidden icon keeps its window in the tray.
  g_signal_handlers_disconnect_by_data(tray.xembed, &tray);
  gtk_status_icon_set_visible(tray.xembed, FALSE);
  g_object_unref(tray.xembed);
  tray.xembed = nullptr;
}

}  // namespace vandrel::platform
