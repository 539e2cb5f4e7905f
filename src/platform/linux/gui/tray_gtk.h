// The tray of the GTK backend: menus and their items as GTK widgets, and the
// icon, shown as a GtkStatusIcon in an XEmbed tray (tray_gtk.cpp) or as a
// StatusNotifierItem on the session bus (tray_sni.cpp).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/linux/gui/pixbuf.h"
#include "platform/shell_core.h"

namespace vandrel::platform {

// Widgets are references of ours, never dropped: menus live for the run.
struct gtk_menu_item final : native_object {
  GtkWidget* widget = nullptr;
};

struct gtk_menu final : native_object {
  GtkWidget* widget = nullptr;
};

struct status_notifier;  // tray_sni.cpp

struct gtk_tray final : native_object {
  explicit gtk_tray(const tray_icon::impl& icon) : record(&icon) {}

  const tray_icon::impl* record;  // the layer's, kept for the run
  pixbuf_ptr image;
  GtkStatusIcon* xembed = nullptr;  // only while no watcher on the bus has taken the item
  std::shared_ptr<status_notifier> notifier;
};

result<std::unique_ptr<native_object>> create_gtk_menu_item(menu_item::impl& item);
result<std::unique_ptr<native_object>> create_gtk_menu(menu::impl& popup);
result<std::unique_ptr<native_object>> create_gtk_tray_icon(tray_icon::impl& tray);

// The GTK menu of a menu.
GtkWidget* menu_widget(const menu& popup);

// Puts the XEmbed icon into the X tray (when not there yet), or takes it out.
void show_xembed_icon(gtk_tray& tray);
void remove_xembed_icon(gtk_tray& tray);

// Offers the icon as a StatusNotifierItem when the session has a bus. Tells
// `on_watcher` true each time a watcher has registered the item and false each
// time none holds it (no watcher, a refusal, the watcher or the bus gone).
// Returns false, and never calls `on_watcher`, when there is no session bus.
bool start_status_notifier(gtk_tray& tray, std::function<void(bool)> on_watcher);

}  // namespace vandrel::platform
