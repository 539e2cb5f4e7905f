// Backend state of one webview window, shared by the window, webview and
// page-call sources of the GTK backend.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry_reports.h"
#include "platform/linux/gui/app_state.h"
#include "platform/window.h"
#include "platform/window_placement.h"

namespace vandrel::platform {

struct window_handle::impl {
  explicit impl(app_handle owner) : app(std::move(owner)) {}

  app_handle app;
  std::string label;
  std::atomic<bool> alive{true};  // read from any thread; false once destroyed

  // UI thread only from here on.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  navigation_hook on_navigation;
  GdkWindowState state = GdkWindowState(0);

  // What the queries answer, in logical pixels: the last request made through
  // the shell, replaced by what the window system reports afterwards. This is
  // how a request on the UI thread has taken effect when it returns.
  int inner_width = 0;
  int inner_height = 0;
  int outer_x = 0;
  int outer_y = 0;

  // Configure reports become resized and moved events through this rule; the
  // timer judges the held report (geometry_reports.h).
  geometry_reports reports{window_geometry{}};
  guint settle_source = 0;

  // The state as the window system last reported it, without what `state`
  // already answers for requests that are still on their way.
  GdkWindowState reported_state = GdkWindowState(0);

  // Mapped by the window manager (map-event until unmap-event). A maximize or
  // full screen asked for before that waits for the map, so that the window
  // manager first knows the normal geometry to return to.
  bool on_screen = false;
  bool maximize_when_mapped = false;
  std::optional<bool> fullscreen_when_mapped;

  // The frame the window manager announced before the window was mapped
  // (logical pixels); zero when it did not.
  frame_extents announced_frame;

  // The inner size (logical) that the window was centred for. When the frame
  // measured once mapped differs from the announced one (none announced), the
  // window is centred again for that size, unless someone has moved it
  // meanwhile.
  std::optional<std::pair<int, int>> centre_for;

  // The place and inner size last asked for through the shell (logical
  // pixels), fitted into the work area once the frame is known.
  std::optional<window_box> pending_fit;

  // Hidden while the window manager held the window, which it has not let go
  // of yet; a show made meanwhile waits (see window_gtk.cpp) and counts as
  // visible already.
  bool withdrawing = false;
  guint withdrawal_limit = 0;  // the timer that ends the wait for a silent manager
  bool show_pending = false;
  std::optional<guint32> focus_pending;  // the focus request's time, carried out with the show

  // The address of the document that committed last. Page calls are judged by
  // it, not by the view's current address, which moves to the next page as
  // soon as a navigation starts while the old document can still post calls.
  std::string document_address;

  // Scripts asked for before the first document committed.
  bool committed = false;
  std::vector<std::string> held_scripts;

  // Page calls that get no answer (wrong invoke key); released with their document.
  std::vector<WebKitScriptMessageReply*> unanswered;

  // Windows that pages of this window have opened (and they in turn), open
  // now. Their pages post to this window's page-call handler too,
  // indistinguishable from its own.
  int open_popups = 0;
};

// Connects a signal handler whose user data is a window_handle owned by the
// signal's closure, so the window state lives as long as the connection.
template <class Callback>
void connect_window_signal(gpointer instance, const char* signal, Callback callback,
                           const window_handle& window) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new window_handle(window),
      [](gpointer data, GClosure*) { delete static_cast<window_handle*>(data); }, GConnectFlags(0));
}

inline const window_handle& window_from(gpointer data) {
  return *static_cast<const window_handle*>(data);
}

// The frame that the window manager has put around a window, logical pixels;
// zero while it is not on the screen.
frame_extents frame_of_window(GtkWindow* window);

// Queries the generic window API lacks, for the page-call commands.
result<bool> is_window_resizable(const window_handle& window);
std::optional<monitor> monitor_of_window(const window_handle& window);
std::optional<monitor> primary_monitor(const app_handle& app);

// The window's webview, with the shell's environment, serving, navigation
// policy and page calls attached. Defined in webview_gtk.cpp.
result<WebKitWebView*> make_webview(window_handle& window);

// Opens what the view's pages ask to open in a new window (window.open, links
// and forms with a target) in a window of the browser's own, outside the
// shell's window list; `owner` is the shell window the chain of openers
// started from. Defined in popup_gtk.cpp.
void open_new_windows_from(WebKitWebView* view, const window_handle& owner);

// Page-call wiring of a new webview's content manager. Defined in page_call_gtk.cpp.
void attach_page_calls(WebKitUserContentManager* content, const window_handle& window);

// Passes one event to the application's window-event handlers, then to every
// plug-in's; returns the event as they left it.
window_event deliver_window_event(const window_handle& window, window_event event);

// Physical pixels from logical ones at the window's scale.
int window_scale(const window_handle::impl& window);

}  // namespace vandrel::platform
