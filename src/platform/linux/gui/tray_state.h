// Backend state of the tray, shared by the XEmbed icon and the menus
// (tray_gtk.cpp) and the StatusNotifierItem on the session bus (tray_sni.cpp).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/gui/pixbuf.h"
#include "platform/tray.h"

namespace vandrel::platform {

struct menu_item::impl {
  app_handle app;
  std::string id;
  std::string text;
  bool enabled = true;
  GtkWidget* widget = nullptr;  // a reference of ours, dropped never: items live for the run
};

struct menu::impl {
  std::string id;
  GtkWidget* widget = nullptr;  // likewise
  std::vector<menu_item> items;
};

struct status_notifier;  // tray_sni.cpp

struct tray_icon::impl {
  app_handle app;
  tray_icon_attributes attributes;
  pixbuf_ptr image;
  GtkStatusIcon* xembed = nullptr;  // only while no watcher on the bus has taken the item
  std::shared_ptr<status_notifier> notifier;
};

// Hands a chosen item's id to every menu-event handler of the application.
void deliver_menu_event(const app_handle& app, const std::string& item_id);
// Hands an event of the icon to its handler.
void deliver_icon_event(const tray_icon::impl& tray, const tray_icon_event& event);

// Puts the XEmbed icon into the X tray (when not there yet), or takes it out.
void show_xembed_icon(tray_icon::impl& tray);
void remove_xembed_icon(tray_icon::impl& tray);

// Offers the icon as a StatusNotifierItem when the session has a bus. Tells
// `on_watcher` true each time a watcher has registered the item and false each
// time none holds it (no watcher, a refusal, the watcher or the bus gone).
// Returns false, and never calls `on_watcher`, when there is no session bus.
bool start_status_notifier(tray_icon::impl& tray, std::function<void(bool)> on_watcher);

}  // namespace vandrel::platform
