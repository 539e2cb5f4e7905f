// The notification-area icon as a StatusNotifierItem on the session bus, in
// place of the Windows notification-area icon on desktops whose tray speaks
// D-Bus (KDE Plasma, GNOME with the AppIndicator extension, XFCE, Cinnamon,
// and XEmbed-less panels generally). The item and its properties are a GDBus
// object; the menu is exported over the dbusmenu protocol by libdbusmenu-glib.
//
// Activate is the left button released: a Click Left Up for the icon's handler.
// ContextMenu opens the GTK menu at the point the host gives. A "clicked" event
// of the exported menu reaches the menu-event handlers like the GTK menu's
// items. SecondaryActivate and Scroll do nothing.
//
// The item follows the watcher's name: it registers when a watcher appears,
// again each time one comes back, and reports every change so that the XEmbed
// icon stands in while no watcher holds the item.
#include <glib/gstdio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/callback_guard.h"
#include "platform/env.h"
#include "platform/linux/gui/tray_gtk.h"

namespace vandrel::platform {

namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

constexpr const char* item_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

}  // namespace

struct status_notifier {
  gtk_tray* tray = nullptr;  // owns this record; both live for the run
  std::function<void(bool)> on_watcher;
  std::string service;  // the bus name the item is registered under
  GDBusConnection* bus = nullptr;
  GVariant* pixmaps = nullptr;  // IconPixmap, built once
  DbusmenuServer* menu = nullptr;
  bool name_owned = false;
  // Counts watcher changes, so that an answer to a registration sent to a
  // watcher that has gone since is dropped.
  std::uint64_t watcher_generation = 0;
  bool watcher_present = false;
};

namespace {

// The session bus address GLib would use, without its fall-back of starting a
// bus: a session with no bus of its own has no tray there to show the item,
// and an autolaunched bus would outlive the shell.
bool session_bus_known() {
  const env_value address = read_env_var("DBUS_SESSION_BUS_ADDRESS");
  if (address.state == env_value::kind::text && !address.text.empty()) return true;
  const env_value runtime = read_env_var("XDG_RUNTIME_DIR");
  if (runtime.state != env_value::kind::text || runtime.text.empty()) return false;
  const std::string socket = runtime.text + "/bus";
  GStatBuf info{};
  return g_stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid();
}

// One pixmap of IconPixmap: width, height, ARGB32 in network byte order
// (A, R, G, B bytes), straight alpha.
GVariant* pixmap_of(const rgba_image& image) {
  std::vector<std::uint8_t> argb(image.pixels.size());
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    argb[i] = image.pixels[i + 3];
    argb[i + 1] = image.pixels[i];
    argb[i + 2] = image.pixels[i + 1];
    argb[i + 3] = image.pixels[i + 2];
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(),
                                              sizeof(std::uint8_t));
  return g_variant_new("(ii@ay)", static_cast<gint32>(image.width),
                       static_cast<gint32>(image.height), bytes);
}

bool usable(const rgba_image& image) {
  return image.width > 0 && image.height > 0 && image.width <= 1024 && image.height <= 1024 &&
         image.pixels.size() == std::size_t{image.width} * image.height * 4;
}

GVariant* build_pixmaps(const tray_icon_attributes& attributes) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add_value(&list, pixmap_of(attributes.icon));
  for (const rgba_image& image : attributes.other_sizes)
    if (usable(image)) g_variant_builder_add_value(&list, pixmap_of(image));
  return g_variant_ref_sink(g_variant_builder_end(&list));
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GError** error, gpointer data) {
  const status_notifier& item = *static_cast<const status_notifier*>(data);
  const tray_icon::impl& tray = *item.tray->record;
  const std::string property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id")
    return g_variant_new_string(tray.app.state().runtime.app_identifier.c_str());
  if (property == "Title") return g_variant_new_string(tray.attributes.tooltip.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return g_variant_ref(item.pixmaps);
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
  if (property == "IconName" || property == "IconThemePath" || property == "OverlayIconName" ||
      property == "AttentionIconName" || property == "AttentionMovieName")
    return g_variant_new_string("");
  if (property == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tray.attributes.tooltip.c_str(), "");
  // Hosts that see a menu-only item open the menu on a left click instead of
  // calling Activate.
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu")
    return g_variant_new_object_path(tray.attributes.popup_menu ? menu_path : "/");
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", name);
  return nullptr;
}

void open_menu_at(const tray_icon::impl& tray, gint32 x, gint32 y) {
  if (!tray.attributes.popup_menu) return;
  GtkWidget* popup = menu_widget(*tray.attributes.popup_menu);
  // The menu's lower left corner at the point; GTK flips it where it does not fit.
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk_get_default_root_window(), &point,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST, nullptr);
}

void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GVariant* arguments, GDBusMethodInvocation* invocation, gpointer data) {
  const status_notifier& item = *static_cast<const status_notifier*>(data);
  const std::string method = name;
  // Answered first: a handler may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  guarded("a call on the tray item", [&] {
    if (method == "Activate") {
      gint32 x = 0, y = 0;
      g_variant_get(arguments, "(ii)", &x, &y);
      tray_icon_event event;
      event.type = tray_icon_event::kind::click;
      event.id = item.tray->record->attributes.id;
      event.cursor_x = x;
      event.cursor_y = y;
      event.button = tray_icon_event::mouse_button::left;
      event.state = tray_icon_event::button_state::up;
      deliver_icon_event(*item.tray->record, event);
    } else if (method == "ContextMenu") {
      gint32 x = 0, y = 0;
      g_variant_get(arguments, "(ii)", &x, &y);
      open_menu_at(*item.tray->record, x, y);
    }
  });
}

constexpr GDBusInterfaceVTable item_vtable{item_method, item_property, nullptr, {}};

void on_menu_clicked(DbusmenuMenuitem*, guint, gpointer data) {
  guarded("a menu item of the tray item", [data] {
    const menu_item::impl& item = *static_cast<const menu_item::impl*>(data);
    deliver_menu_event(item.app, item.id);
  });
}

// dbusmenu labels take "_" as the mnemonic mark; the texts are shown as they are.
std::string dbusmenu_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

DbusmenuServer* export_menu(const menu& popup) {
  DbusmenuServer* server = dbusmenu_server_new(menu_path);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const menu_item& entry : popup.state().items) {
    menu_item::impl& item = entry.state();
    DbusmenuMenuitem* exported = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(exported, DBUSMENU_MENUITEM_PROP_LABEL,
                                   dbusmenu_label(item.text).c_str());
    dbusmenu_menuitem_property_set_bool(exported, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
    g_signal_connect(exported, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_clicked),
                     &item);
    dbusmenu_menuitem_child_append(root, exported);
  }
  dbusmenu_server_set_root(server, root);
  return server;
}

void set_registered(status_notifier& item, bool registered) { item.on_watcher(registered); }

struct registration_ticket {
  status_notifier* item;
  std::uint64_t generation;
};

void on_register_answer(GObject* source, GAsyncResult* answer, gpointer data) {
  const registration_ticket ticket = *static_cast<registration_ticket*>(data);
  delete static_cast<registration_ticket*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), answer, &error);
  if (reply) g_variant_unref(reply);
  status_notifier& item = *ticket.item;
  const bool current = ticket.generation == item.watcher_generation && item.watcher_present;
  if (error) g_error_free(error);
  if (!current) return;
  set_registered(item, reply != nullptr);
}

void register_with(status_notifier& item, const gchar* watcher_owner) {
  if (!item.name_owned || !item.watcher_present) return;
  // Sent to the owner that appeared, so that the answer is that watcher's.
  g_dbus_connection_call(item.bus, watcher_owner, watcher_path, watcher_name,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", item.service.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_register_answer,
                         new registration_ticket{&item, item.watcher_generation});
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  status_notifier& item = *static_cast<status_notifier*>(data);
  ++item.watcher_generation;
  item.watcher_present = true;
  register_with(item, owner);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  status_notifier& item = *static_cast<status_notifier*>(data);
  ++item.watcher_generation;
  item.watcher_present = false;
  set_registered(item, false);
}

void on_name_acquired(GDBusConnection* bus, const gchar*, gpointer data) {
  status_notifier& item = *static_cast<status_notifier*>(data);
  if (item.name_owned) return;
  item.name_owned = true;
  // Watched only now: a watcher checks that the registered name has an owner.
  g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 on_watcher_appeared, on_watcher_vanished, &item, nullptr);
}

// Also called when the name could not be had at all, or the bus has gone.
void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  status_notifier& item = *static_cast<status_notifier*>(data);
  item.name_owned = false;
  set_registered(item, false);
}

void on_bus(GObject*, GAsyncResult* answer, gpointer data) {
  status_notifier& item = *static_cast<status_notifier*>(data);
  GError* error = nullptr;
  item.bus = g_bus_get_finish(answer, &error);
  if (item.bus == nullptr) {
    if (error) g_error_free(error);
    set_registered(item, false);
    return;
  }
  // The process outlives its session bus: the icon moves to the X tray then.
  g_dbus_connection_set_exit_on_close(item.bus, FALSE);

  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_introspection, nullptr);
  GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(node, item_interface);
  if (g_dbus_connection_register_object(item.bus, item_path, interface, &item_vtable, &item,
                                        nullptr, &error) == 0) {
    if (error) g_error_free(error);
    set_registered(item, false);
    return;
  }
  // libdbusmenu exports on the process's shared session bus connection, the
  // one g_bus_get gave here, so the menu is found under the item's bus name.
  const tray_icon_attributes& attributes = item.tray->record->attributes;
  if (attributes.popup_menu) item.menu = export_menu(*attributes.popup_menu);
  g_bus_own_name_on_connection(item.bus, item.service.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               on_name_acquired, on_name_lost, &item, nullptr);
}

}  // namespace

bool start_status_notifier(gtk_tray& tray, std::function<void(bool)> on_watcher) {
  if (!session_bus_known()) return false;
  auto item = std::make_shared<status_notifier>();
  item->tray = &tray;
  item->on_watcher = std::move(on_watcher);
  item->service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  item->pixmaps = build_pixmaps(tray.record->attributes);
  tray.notifier = item;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, item.get());
  return true;
}

}  // namespace vandrel::platform
