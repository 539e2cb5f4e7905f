// Windows that pages open (window.open, links and forms with a target), in
// place of the embedded browser's own pop-up windows. Each is a top-level
// GtkWindow holding a WebKitWebView related to its opener's: the same web
// context (profile, cookies, storage), the opener's web process rules, and
// window.opener set unless the page asked for none. It is sized and placed as
// the page asked, within the work area, titled with its page's title, and
// closed by window.close() or its close button.
//
// These windows belong to the browser, not to the shell: they have no label
// and are not in the shell's window list, so no lookup, window event, plug-in
// hook, navigation hook or geometry record ever sees them, and they go when the
// process ends. WebKit gives a related view its opener's user content manager,
// page-call handler included, so calls posted from them reach the shell
// window's handler; while any of them is open, that window's calls are judged
// as remote (see page_call_gtk.cpp).
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/callback_guard.h"
#include "platform/linux/gui/pixbuf.h"
#include "platform/linux/gui/webkit_view.h"
#include "platform/linux/gui/window_gtk.h"
#include "platform/window_placement.h"

namespace vandrel::platform {
namespace {

struct popup_window {
  explicit popup_window(view_link opener_shell_view) : owner(std::move(opener_shell_view)) {}

  view_link owner;  // the shell window's view whose page-call handler this view shares
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;

  // Taken from the opener when the request came, in logical pixels.
  GdkRectangle work_area{};
  int scale = 1;
  frame_extents frame;  // the opener's, as the same window manager will frame this one
  physical_size fallback_size;

  // What the page asked for; read before WebKit replaces it with its own fit.
  requested_window asked;
  bool asked_read = false;
};
using popup_ref = std::shared_ptr<popup_window>;

// Signal handlers hold the popup through their closure, as long as they are connected.
template <class Callback>
void connect_popup_signal(gpointer instance, const char* signal, Callback callback,
                          const popup_ref& popup) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new popup_ref(popup),
      [](gpointer data, GClosure*) { delete static_cast<popup_ref*>(data); }, GConnectFlags(0));
}

popup_window& popup_from(gpointer data) { return **static_cast<popup_ref*>(data); }

// The x, y, width and height of window.open's features, 0 where none was
// given. WebKit puts them on the window properties once "create" has returned,
// and later overwrites them with its own fit to the screen.
void read_asked_geometry(popup_window& popup) {
  if (popup.asked_read || popup.view == nullptr) return;
  popup.asked_read = true;
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup.view), &asked);
  const auto physical = [&popup](int logical) { return std::int64_t{logical} * popup.scale; };
  const auto length = [&physical](int logical, std::uint32_t otherwise) {
    return logical > 0
               ? static_cast<std::uint32_t>(std::min<std::int64_t>(physical(logical), UINT32_MAX))
               : otherwise;
  };
  const auto coordinate = [&physical](int logical) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(physical(logical), INT32_MIN, INT32_MAX));
  };
  if (asked.width > 0 || asked.height > 0)
    popup.asked.inner = physical_size{length(asked.width, popup.fallback_size.width),
                                      length(asked.height, popup.fallback_size.height)};
  // Left and top both 0 cannot be told from no position at all.
  if (asked.x != 0 || asked.y != 0)
    popup.asked.corner = physical_position{coordinate(asked.x), coordinate(asked.y)};
}

void on_ready_to_show(WebKitWebView*, gpointer data) {
  popup_window& popup = popup_from(data);
  if (popup.window == nullptr) return;
  read_asked_geometry(popup);
  const int scale = popup.scale;
  const fitted_window placed = fit_requested_window(
      popup.asked, popup.fallback_size, {popup.work_area.x * scale, popup.work_area.y * scale},
      {static_cast<std::uint32_t>(popup.work_area.width * scale),
       static_cast<std::uint32_t>(popup.work_area.height * scale)},
      {popup.frame.left * scale, popup.frame.top * scale, popup.frame.right * scale,
       popup.frame.bottom * scale});
  gtk_window_set_default_size(popup.window, static_cast<int>(placed.inner.width) / scale,
                              static_cast<int>(placed.inner.height) / scale);
  if (placed.corner)
    gtk_window_move(popup.window, placed.corner->x / scale, placed.corner->y / scale);
  gtk_window_present(popup.window);
}

void on_close(WebKitWebView*, gpointer data) {
  popup_window& popup = popup_from(data);
  if (popup.window != nullptr) gtk_widget_destroy(GTK_WIDGET(popup.window));
}

void on_destroy(GtkWidget*, gpointer data) {
  popup_window& popup = popup_from(data);
  if (popup.window != nullptr) --popup.owner.native->open_popups;
  popup.window = nullptr;
  popup.view = nullptr;
}

// The page's title, or its address while it has none.
void on_title_changed(GObject*, GParamSpec*, gpointer data) {
  popup_window& popup = popup_from(data);
  if (popup.window == nullptr || popup.view == nullptr) return;
  const char* title = webkit_web_view_get_title(popup.view);
  if (title == nullptr || *title == '\0') title = webkit_web_view_get_uri(popup.view);
  gtk_window_set_title(popup.window, title != nullptr ? title : "");
}

// The opener's work area, scale, frame and inner size, which the new window
// is fitted to.
void measure_opener(popup_window& popup, WebKitWebView* opener) {
  popup.work_area = {0, 0, 1, 1};
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* surface = gtk_widget_get_window(top);
  GdkMonitor* screen = nullptr;
  if (display != nullptr) {
    screen = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
    if (screen == nullptr) screen = gdk_display_get_primary_monitor(display);
    if (screen == nullptr && gdk_display_get_n_monitors(display) > 0)
      screen = gdk_display_get_monitor(display, 0);
  }
  if (screen != nullptr) {
    gdk_monitor_get_workarea(screen, &popup.work_area);
    popup.scale = std::max(1, gdk_monitor_get_scale_factor(screen));
  }
  int width = 0;
  int height = 0;
  if (GTK_IS_WINDOW(top)) {
    popup.frame = frame_of_window(GTK_WINDOW(top));
    gtk_window_get_size(GTK_WINDOW(top), &width, &height);
  }
  popup.fallback_size = {static_cast<std::uint32_t>(std::max(width, 1) * popup.scale),
                         static_cast<std::uint32_t>(std::max(height, 1) * popup.scale)};
}

GtkWidget* open_popup(WebKitWebView* opener, gpointer data) {
  const view_link& owner = view_link_from(data);
  if (!owner.handle.state().alive) return nullptr;

  // A related view shares the opener's web context, settings, website policies
  // and user content manager: the same browser environment.
  GtkWidget* widget = webkit_web_view_new_with_related_view(opener);
  if (widget == nullptr) return nullptr;

  auto popup = std::make_shared<popup_window>(owner);
  ++owner.native->open_popups;
  popup->view = WEBKIT_WEB_VIEW(widget);
  measure_opener(*popup, opener);
  popup->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const app_runtime& runtime = owner.handle.state().app.state().runtime;
  if (runtime.default_window_icon) {
    if (auto icon = pixbuf_from_rgba(*runtime.default_window_icon))
      gtk_window_set_icon(popup->window, icon->get());
  }
  gtk_container_add(GTK_CONTAINER(popup->window), widget);  // the window owns the view
  gtk_widget_show(widget);
  gtk_widget_grab_focus(widget);

  connect_popup_signal(widget, "ready-to-show", on_ready_to_show, popup);
  connect_popup_signal(widget, "close", on_close, popup);
  connect_popup_signal(widget, "notify::title", on_title_changed, popup);
  connect_popup_signal(widget, "notify::uri", on_title_changed, popup);
  connect_popup_signal(popup->window, "destroy", on_destroy, popup);
  open_new_windows_from(popup->view, owner);

  // WebKit sets the asked geometry right after this handler returns, in the
  // same dispatch; its own fit comes later, from the web process. A
  // high-priority idle runs between the two.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer held) -> gboolean {
        read_asked_geometry(**static_cast<popup_ref*>(held));
        return G_SOURCE_REMOVE;
      },
      new popup_ref(popup), [](gpointer held) { delete static_cast<popup_ref*>(held); });
  return widget;
}

// A popup that cannot be made is not opened: window.open gives null.
GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction*, gpointer data) {
  return guarded(
      "a page's new-window request", [&] { return open_popup(opener, data); },
      static_cast<GtkWidget*>(nullptr));
}

}  // namespace

void open_new_windows_from(WebKitWebView* view, const view_link& owner) {
  connect_view_signal(view, "create", on_create, owner);
}

}  // namespace vandrel::platform
