// Webview windows on GTK 3. Stands in for the Windows top-level window with its
// embedded-browser controller: a GtkWindow holding one web view that fills it
// (webview_gtk.h), so the inner size is the view's size and the outer
// position the window manager's frame corner. The window messages become GTK
// signals: delete-event (close request), configure-event (resized, moved),
// focus and window-state.
//
// Windows answers a move, resize or maximize while the call runs; X and the
// window manager answer later, in their own order. Configure reports therefore
// go through geometry_reports (held until the window system is quiet, judged
// with the state that came with them, answers to requests taken without an
// event), and the window created with a saved geometry is mapped only after
// the window-created hooks have applied it: the window manager maps it at that
// geometry, and a maximize waits for the map so that the window manager knows
// the normal geometry to return to.
#include "platform/linux/gui/window_gtk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/callback_guard.h"
#include "platform/geometry_reports.h"
#include "platform/linux/gui/pixbuf.h"
#include "platform/linux/gui/webview_gtk.h"
#include "platform/shell_core.h"
#include "platform/window_placement.h"

namespace vandrel::platform {
namespace {

using steady = geometry_reports::clock;

struct gtk_window;

// What a signal handler or a timer of a window holds: the window's handle,
// which keeps its records alive, and the GTK part among them.
struct window_link {
  window_handle handle;
  gtk_window* native;
};

const window_link& link_from(gpointer data) { return *static_cast<const window_link*>(data); }
void release_link(gpointer data) { delete static_cast<window_link*>(data); }

// The GTK part of one shell window. UI thread only.
struct gtk_window final : native_window {
  explicit gtk_window(window_handle::impl& shell_window) : owner(&shell_window) {}

  window_handle::impl* owner;  // the records this belongs to; they outlive it
  window_link link() { return {window_handle(owner->shared_from_this()), this}; }

  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;  // the web view's widget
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
  // of yet; a show made meanwhile waits (see below) and counts as visible
  // already.
  bool withdrawing = false;
  guint withdrawal_limit = 0;  // the timer that ends the wait for a silent manager
  bool show_pending = false;
  std::optional<guint32> focus_pending;  // the focus request's time, carried out with the show

  status show() override;
  status hide() override;
  status unminimize() override;
  status focus() override;
  status maximize() override;
  status destroy() override;
  status set_decorations(bool decorated) override;
  status set_outer_position(physical_position position) override;
  status set_inner_size(physical_size size) override;
  status set_fullscreen(bool fullscreen) override;
  void show_created() override;

  result<bool> is_visible() override;
  result<bool> is_minimized() override;
  result<bool> is_maximized() override;
  result<bool> is_decorated() override;
  result<bool> is_fullscreen() override;
  result<bool> is_focused() override;
  result<bool> is_resizable() override;
  result<physical_size> inner_size() override;
  result<physical_size> outer_size() override;
  result<physical_position> inner_position() override;
  result<physical_position> outer_position() override;
  result<double> scale_factor() override;
  result<std::string> title() override;
  std::optional<monitor> current_monitor() override;
};

using window_state = gtk_window;

// Connects a signal handler whose user data is a link owned by the signal's
// closure, so the window's records live as long as the connection.
template <class Callback>
void connect_window_signal(gpointer instance, const char* signal, Callback callback,
                           window_state& state) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(callback), new window_link(state.link()),
      [](gpointer data, GClosure*) { release_link(data); }, GConnectFlags(0));
}

// Physical pixels from logical ones at the window's scale.
int window_scale(const window_state& window) {
  return window.window != nullptr
             ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.window)))
             : 1;
}

std::int32_t scaled(int logical, int scale) { return static_cast<std::int32_t>(logical) * scale; }

// X11 keeps window coordinates in 16 signed bits and GDK sizes below 32768:
// requests beyond are held at those limits rather than wrapped.
constexpr int min_coordinate = -32768;
constexpr int max_coordinate = 32767;
constexpr int max_extent = 32767;

int unscaled(std::int64_t physical, int scale) {
  return to_logical_within(physical, scale, min_coordinate, max_coordinate);
}
int unscaled_extent(std::uint32_t physical, int scale) {
  return to_logical_within(physical, scale, 1, max_extent);
}

// The frame around the window's inner area, in logical pixels. Before the
// window is on the screen, the frame that the window manager announced for it
// (zero when it did not).
frame_extents frame_of(const window_state& state) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(state.window))) return state.announced_frame;
  // While a configure is being handled, GDK may pair the new frame rectangle
  // with the old origin, which gives a side below zero: the announced frame
  // is the better answer then.
  const frame_extents live = frame_of_window(state.window);
  if (live.left < 0 || live.top < 0 || live.right < 0 || live.bottom < 0)
    return state.announced_frame;
  return live;
}

// Asks the window manager which frame it will put around the window
// (_NET_REQUEST_FRAME_EXTENTS) before the window is mapped, so that the window
// is centred with its frame from the start and is not moved again once
// mapped. Waits a short while for the answer; nothing when the window manager
// does not offer it or does not answer in time.
std::optional<frame_extents> announced_frame(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || !gdk_x11_screen_supports_net_wm_hint(
                                gdk_window_get_screen(surface),
                                gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;

  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window xid = GDK_WINDOW_XID(surface);
  const Atom extents = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);

  const int scale = std::max(1, gdk_window_get_scale_factor(surface));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  do {
    XSync(xdisplay, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(xdisplay, xid, extents, 0, 4, False, XA_CARDINAL, &type,
                                         &format, &count, &left, &data) == Success;
    if (read && type == XA_CARDINAL && format == 32 && count == 4) {
      const auto* sides = reinterpret_cast<const long*>(data);  // left, right, top, bottom
      const frame_extents frame{
          static_cast<std::int32_t>(sides[0] / scale), static_cast<std::int32_t>(sides[2] / scale),
          static_cast<std::int32_t>(sides[1] / scale), static_cast<std::int32_t>(sides[3] / scale)};
      XFree(data);
      return frame;
    }
    if (data != nullptr) XFree(data);
    g_usleep(2000);
  } while (std::chrono::steady_clock::now() < give_up);
  return std::nullopt;
}

monitor monitor_record(GdkMonitor* screen) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(screen, &area);
  GdkRectangle work{};
  gdk_monitor_get_workarea(screen, &work);
  const int scale = gdk_monitor_get_scale_factor(screen);
  monitor record;
  record.position = {scaled(area.x, scale), scaled(area.y, scale)};
  record.size = {static_cast<std::uint32_t>(scaled(area.width, scale)),
                 static_cast<std::uint32_t>(scaled(area.height, scale))};
  record.scale_factor = static_cast<double>(scale);
  record.work_area_position = {scaled(work.x, scale), scaled(work.y, scale)};
  record.work_area_size = {static_cast<std::uint32_t>(scaled(std::max(work.width, 0), scale)),
                           static_cast<std::uint32_t>(scaled(std::max(work.height, 0), scale))};
  record.primary = gdk_monitor_is_primary(screen);
  return record;
}

GdkMonitor* primary_screen() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// Outer top-left corner, logical pixels, that centres a window of that inner
// size (logical) on the primary monitor's work area.
std::optional<std::pair<int, int>> centred_position(const window_state& state, int width,
                                                    int height) {
  GdkMonitor* screen = primary_screen();
  if (screen == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(screen, &area);
  const int scale = gdk_monitor_get_scale_factor(screen);
  const frame_extents frame = frame_of(state);
  const physical_position corner = centred_outer_position(
      {scaled(area.x, scale), scaled(area.y, scale)},
      {static_cast<std::uint32_t>(scaled(area.width, scale)),
       static_cast<std::uint32_t>(scaled(area.height, scale))},
      to_physical({double(width), double(height)}, scale),
      {frame.left * scale, frame.top * scale, frame.right * scale, frame.bottom * scale});
  return std::pair{unscaled(corner.x, scale), unscaled(corner.y, scale)};
}

void move_to(window_state& state, int x, int y) {
  state.outer_x = x;
  state.outer_y = y;
  gtk_window_move(state.window, x, y);
}

// A move that the window system answers later: awaited as a request's answer.
void request_move(window_state& state, int x, int y) {
  const int scale = window_scale(state);
  state.reports.request_position({scaled(x, scale), scaled(y, scale)}, steady::now());
  move_to(state, x, y);
}

// --- showing a window again after a hide --------------------------------------
//
// A hide withdraws the window (ICCCM 4.1.4): the window manager then lets go of
// it, takes its frame away and removes WM_STATE (or sets it to Withdrawn). A map
// request made before the manager has done so reaches a manager that still
// holds the window: the withdrawal it completes afterwards swallows the map or
// unmaps the window again, and the window flashes up or never comes back. A
// busy manager makes that gap as long as a hand-off or a click, or longer. So
// a show made while WM_STATE still says the manager holds the window waits
// until it says otherwise, and no longer than withdrawal_limit_ms counted from
// the show, for a manager that never says so.

constexpr guint withdrawal_limit_ms = 2000;

// The window manager's WM_STATE of the window (0 Withdrawn, 1 Normal, 3 Iconic),
// or nothing when the window carries none.
std::optional<long> wm_state(GdkWindow* surface) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(surface, gdk_atom_intern_static_string("WM_STATE"), GDK_NONE, 0, 1, FALSE,
                        &type, &format, &length, &data))
    return std::nullopt;
  std::optional<long> state;
  // Format 32 comes as an array of long.
  if (format == 32 && length >= static_cast<gint>(sizeof(long)))
    state = *reinterpret_cast<const long*>(data);
  g_free(data);
  return state;
}

bool held_by_window_manager(GdkWindow* surface) {
  const std::optional<long> state = wm_state(surface);
  return state && *state != 0;
}

void present(window_state& state, guint32 time) {
  gtk_window_present_with_time(state.window, time);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(state.window)))
    gdk_window_focus(surface, time);
  if (state.view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(state.view));
}

// The manager has let go of the window (or kept silent too long): a show that
// waited is carried out now.
void end_withdrawal(window_state& state) {
  state.withdrawing = false;
  if (state.withdrawal_limit != 0) g_source_remove(state.withdrawal_limit);
  state.withdrawal_limit = 0;
  if (!state.show_pending) return;
  state.show_pending = false;
  gtk_widget_show(GTK_WIDGET(state.window));
  if (const auto time = std::exchange(state.focus_pending, std::nullopt)) present(state, *time);
}

gboolean on_withdrawal_limit(gpointer data) {
  window_state& state = *link_from(data).native;
  state.withdrawal_limit = 0;  // this source ends with the return
  if (state.window != nullptr && state.show_pending) end_withdrawal(state);
  return G_SOURCE_REMOVE;
}

// A show (or a focus, which shows) asked for while a hide may not yet be
// complete: carried out now if the manager has let go meanwhile, otherwise
// once it does, or once the limit has passed.
void show_after_withdrawal(window_state& state, std::optional<guint32> focus_time) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(state.window));
  state.show_pending = true;
  if (focus_time) state.focus_pending = focus_time;
  if (surface == nullptr || !held_by_window_manager(surface)) {
    end_withdrawal(state);
    return;
  }
  if (state.withdrawal_limit == 0)
    state.withdrawal_limit =
        g_timeout_add_full(G_PRIORITY_DEFAULT, withdrawal_limit_ms, on_withdrawal_limit,
                           new window_link(state.link()), release_link);
}

window_modes reported_modes(const window_state& state) {
  return {(state.reported_state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
          (state.reported_state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
          (state.reported_state & GDK_WINDOW_STATE_ICONIFIED) != 0};
}

// What `state` answers: the reported state, with the modes asked for that
// wait for the window to be mapped.
GdkWindowState answered_state(const window_state& state) {
  unsigned shown = state.reported_state;
  if (state.maximize_when_mapped) shown |= GDK_WINDOW_STATE_MAXIMIZED;
  if (state.fullscreen_when_mapped)
    shown = *state.fullscreen_when_mapped ? shown | GDK_WINDOW_STATE_FULLSCREEN
                                          : shown & ~unsigned{GDK_WINDOW_STATE_FULLSCREEN};
  return GdkWindowState(shown);
}

void apply_fullscreen(window_state& state, bool fullscreen) {
  if (fullscreen)
    gtk_window_fullscreen(state.window);
  else
    gtk_window_unfullscreen(state.window);
}

// Keeps a normal window that was asked for `wanted` (logical pixels) inside
// the work area of its monitor, frame included, in each dimension where it is
// too large for it (see fit_into_area). Some window managers put such a window
// with its title bar above the top of the screen.
void fit_into_work_area(window_state& state, const window_box& wanted, frame_extents frame) {
  if ((state.state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(state.window));
  GdkDisplay* display = gdk_display_get_default();
  if (surface == nullptr || display == nullptr) return;
  GdkMonitor* screen = gdk_display_get_monitor_at_window(display, surface);
  if (screen == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(screen, &area);
  if (area.width <= 0 || area.height <= 0) return;
  const window_box fitted = fit_into_area(
      {{area.x, area.y},
       {static_cast<std::uint32_t>(area.width), static_cast<std::uint32_t>(area.height)}},
      wanted, frame);
  if (fitted == wanted) return;
  const int scale = window_scale(state);
  state.inner_width = static_cast<int>(fitted.inner.width);
  state.inner_height = static_cast<int>(fitted.inner.height);
  state.reports.request_size({static_cast<std::uint32_t>(scaled(state.inner_width, scale)),
                              static_cast<std::uint32_t>(scaled(state.inner_height, scale))},
                             steady::now());
  gtk_window_resize(state.window, state.inner_width, state.inner_height);
  request_move(state, fitted.outer.x, fitted.outer.y);
  // One request for both, sent now: GTK sends its resize only at its next
  // layout and leaves out a move to the place it asked for last, which the
  // window manager may have changed since (icewm puts a window larger than the
  // work area half a frame above the screen). A move that came first would
  // find the window still too large and be placed so again.
  gdk_window_move_resize(surface, fitted.outer.x, fitted.outer.y, state.inner_width,
                         state.inner_height);
}

// --- signals -----------------------------------------------------------------
// Each one runs the handlers through guarded(), see callback_guard.h.

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // A close request the handlers could not answer is dropped: the window stays.
  return guarded(
      "a close request",
      [&] {
        window_event request;
        request.type = window_event::kind::close_requested;
        const window_event answered = deliver_window_event(link_from(data).handle, request);
        return answered.close_prevented ? TRUE : FALSE;
      },
      TRUE);
}

// The held report is due: judged with the state known now, delivered as events.
gboolean settle_now(gpointer data) {
  const window_link& link = link_from(data);
  window_state& state = *link.native;
  state.settle_source = 0;
  if (!link.handle.state().alive || state.window == nullptr) return G_SOURCE_REMOVE;
  const geometry_changes changes = state.reports.settle(reported_modes(state), steady::now());
  if (changes.resized) {
    window_event resized;
    resized.type = window_event::kind::resized;
    resized.size = *changes.resized;
    (void)deliver_window_event(link.handle, resized);
  }
  if (link.handle.state().alive && changes.moved) {
    window_event moved;
    moved.type = window_event::kind::moved;
    moved.position = *changes.moved;
    (void)deliver_window_event(link.handle, moved);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_settle(gpointer data) {
  return guarded(
      "a window's moves and resizes", [&] { return settle_now(data); }, G_SOURCE_REMOVE);
}

void hold_report(window_state& state, window_geometry geometry) {
  const steady::time_point now = steady::now();
  state.reports.report(geometry, now);
  if (state.settle_source != 0) g_source_remove(state.settle_source);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*state.reports.due() - now);
  state.settle_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, wait.count())), on_settle,
      new window_link(state.link()), release_link);
}

gboolean window_configured(GdkEventConfigure* event, gpointer data) {
  const window_link& link = link_from(data);
  window_state& state = *link.native;
  if (!link.handle.state().alive || state.window == nullptr) return FALSE;
  const int scale = window_scale(state);

  state.inner_width = event->width;
  state.inner_height = event->height;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(event->window, &frame);
  state.outer_x = frame.x;
  state.outer_y = frame.y;
  hold_report(state, {{static_cast<std::uint32_t>(scaled(event->width, scale)),
                       static_cast<std::uint32_t>(scaled(event->height, scale))},
                      {scaled(frame.x, scale), scaled(frame.y, scale)}});

  // Centred before the frame existed: place it again now that it does.
  if (state.centre_for && gtk_widget_get_mapped(GTK_WIDGET(state.window))) {
    const auto [width, height] = *state.centre_for;
    state.centre_for.reset();
    if (auto corner = centred_position(state, width, height);
        corner && (corner->first != frame.x || corner->second != frame.y))
      request_move(state, corner->first, corner->second);
  }

  // Sized through the shell: fitted into the work area as soon as the frame
  // is known (an undecorated window has none to wait for).
  if (state.pending_fit && gtk_widget_get_mapped(GTK_WIDGET(state.window))) {
    const frame_extents extents = frame_of(state);
    if (extents.left != 0 || extents.top != 0 || extents.right != 0 || extents.bottom != 0 ||
        !gtk_window_get_decorated(state.window)) {
      const window_box wanted = *state.pending_fit;
      state.pending_fit.reset();
      fit_into_work_area(state, wanted, extents);
    }
  }
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  return guarded(
      "a window move or resize", [&] { return window_configured(event, data); }, FALSE);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  window_state& state = *link_from(data).native;
  state.reported_state = event->new_window_state;
  state.state = answered_state(state);
  return FALSE;
}

gboolean on_map_change(GtkWidget*, GdkEvent* event, gpointer data) {
  window_state& state = *link_from(data).native;
  state.on_screen = event->type == GDK_MAP;
  state.reports.mapped(state.on_screen, steady::now());
  if (!state.on_screen) return FALSE;
  if (state.maximize_when_mapped) {
    state.maximize_when_mapped = false;
    gtk_window_maximize(state.window);
  }
  if (state.fullscreen_when_mapped) {
    apply_fullscreen(state, *state.fullscreen_when_mapped);
    state.fullscreen_when_mapped.reset();
  }
  return FALSE;
}

gboolean on_property(GtkWidget*, GdkEventProperty* event, gpointer data) {
  window_state& state = *link_from(data).native;
  if (!state.withdrawing || event->atom != gdk_atom_intern_static_string("WM_STATE")) return FALSE;
  if (event->state == GDK_PROPERTY_DELETE || !held_by_window_manager(event->window))
    end_withdrawal(state);
  return FALSE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  guarded("a focus change", [&] {
    window_event change;
    change.type = event->in ? window_event::kind::focused : window_event::kind::unfocused;
    (void)deliver_window_event(link_from(data).handle, change);
  });
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  const window_link& link = link_from(data);
  window_state& state = *link.native;
  if (state.window == nullptr) return;
  if (state.settle_source != 0) g_source_remove(state.settle_source);
  state.settle_source = 0;
  if (state.withdrawal_limit != 0) g_source_remove(state.withdrawal_limit);
  state.withdrawal_limit = 0;
  window_destroyed(link.handle);
  state.window = nullptr;
  state.view = nullptr;
}

// An application page becomes an address of the local origin.
std::string start_address(const std::string& page) {
  if (g_uri_peek_scheme(page.c_str()) != nullptr) return page;
  std::string_view path = page;
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(local_origin()) + "/" + std::string(path);
}

// --- requests and queries ----------------------------------------------------
// The core calls them on the UI thread, for a live window only.

status gtk_window::show() {
  if (withdrawing)
    show_after_withdrawal(*this, std::nullopt);
  else
    gtk_widget_show(GTK_WIDGET(window));
  return {};
}

void gtk_window::show_created() { gtk_widget_show(GTK_WIDGET(window)); }

status gtk_window::hide() {
  show_pending = false;
  focus_pending.reset();
  GtkWidget* widget = GTK_WIDGET(window);
  if (!gtk_widget_get_visible(widget)) return {};
  GdkWindow* surface = gtk_widget_get_window(widget);
  const bool held = surface != nullptr && held_by_window_manager(surface);
  gtk_widget_hide(widget);
  withdrawing = held;
  return {};
}

status gtk_window::unminimize() {
  gtk_window_deiconify(window);
  state = GdkWindowState(state & ~GDK_WINDOW_STATE_ICONIFIED);
  return {};
}

status gtk_window::focus() {
  const guint32 now = gtk_get_current_event_time();
  // Presenting shows a hidden window, so it waits like a show.
  if (withdrawing) {
    show_after_withdrawal(*this, now);
  } else {
    present(*this, now);
  }
  return {};
}

status gtk_window::maximize() {
  if ((reported_state & GDK_WINDOW_STATE_MAXIMIZED) == 0)
    reports.request_mode(requested_mode::maximized, steady::now());
  if (on_screen)
    gtk_window_maximize(window);
  else
    maximize_when_mapped = true;
  state = GdkWindowState(state | GDK_WINDOW_STATE_MAXIMIZED);
  return {};
}

status gtk_window::destroy() {
  gtk_widget_destroy(GTK_WIDGET(window));
  return {};
}

status gtk_window::set_decorations(bool decorated) {
  gtk_window_set_decorated(window, decorated);
  return {};
}

status gtk_window::set_outer_position(physical_position position) {
  const int scale = window_scale(*this);
  centre_for.reset();
  request_move(*this, unscaled(position.x, scale), unscaled(position.y, scale));
  return {};
}

status gtk_window::set_inner_size(physical_size size) {
  const int scale = window_scale(*this);
  inner_width = unscaled_extent(size.width, scale);
  inner_height = unscaled_extent(size.height, scale);
  reports.request_size({static_cast<std::uint32_t>(scaled(inner_width, scale)),
                        static_cast<std::uint32_t>(scaled(inner_height, scale))},
                       steady::now());
  gtk_window_resize(window, inner_width, inner_height);
  pending_fit = window_box{
      {outer_x, outer_y},
      {static_cast<std::uint32_t>(inner_width), static_cast<std::uint32_t>(inner_height)}};
  return {};
}

status gtk_window::set_fullscreen(bool fullscreen) {
  if (((reported_state & GDK_WINDOW_STATE_FULLSCREEN) != 0) != fullscreen)
    reports.request_mode(fullscreen ? requested_mode::fullscreen : requested_mode::not_fullscreen,
                         steady::now());
  if (on_screen)
    apply_fullscreen(*this, fullscreen);
  else
    fullscreen_when_mapped = fullscreen;
  state = GdkWindowState(fullscreen ? state | GDK_WINDOW_STATE_FULLSCREEN
                                    : state & ~GDK_WINDOW_STATE_FULLSCREEN);
  return {};
}

result<bool> gtk_window::is_visible() {
  return show_pending || gtk_widget_get_visible(GTK_WIDGET(window));
}
result<bool> gtk_window::is_minimized() { return (state & GDK_WINDOW_STATE_ICONIFIED) != 0; }
result<bool> gtk_window::is_maximized() { return (state & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
result<bool> gtk_window::is_decorated() { return gtk_window_get_decorated(window) != FALSE; }
result<bool> gtk_window::is_fullscreen() { return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
result<bool> gtk_window::is_focused() { return gtk_window_is_active(window) != FALSE; }
result<bool> gtk_window::is_resizable() { return gtk_window_get_resizable(window) != FALSE; }

result<physical_size> gtk_window::inner_size() {
  const int scale = window_scale(*this);
  return physical_size{static_cast<std::uint32_t>(scaled(inner_width, scale)),
                       static_cast<std::uint32_t>(scaled(inner_height, scale))};
}

result<physical_size> gtk_window::outer_size() {
  const int scale = window_scale(*this);
  const frame_extents frame = frame_of(*this);
  return physical_size{
      static_cast<std::uint32_t>(scaled(inner_width + frame.left + frame.right, scale)),
      static_cast<std::uint32_t>(scaled(inner_height + frame.top + frame.bottom, scale))};
}

result<physical_position> gtk_window::outer_position() {
  const int scale = window_scale(*this);
  return physical_position{scaled(outer_x, scale), scaled(outer_y, scale)};
}

result<physical_position> gtk_window::inner_position() {
  const int scale = window_scale(*this);
  const frame_extents frame = frame_of(*this);
  return physical_position{scaled(outer_x + frame.left, scale), scaled(outer_y + frame.top, scale)};
}

result<double> gtk_window::scale_factor() { return window_scale(*this); }

result<std::string> gtk_window::title() {
  const char* text = gtk_window_get_title(window);
  return std::string(text != nullptr ? text : "");
}

std::optional<monitor> gtk_window::current_monitor() {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gdk_display_get_default();
  if (surface == nullptr || display == nullptr) return std::nullopt;
  if (GdkMonitor* screen = gdk_display_get_monitor_at_window(display, surface))
    return monitor_record(screen);
  return std::nullopt;
}

}  // namespace

result<native_window_parts> create_gtk_window(const window_handle& window,
                                              const webview_window_settings& settings) {
  const app_runtime& runtime = window.state().app.state().runtime;
  auto native = std::make_unique<gtk_window>(window.state());
  gtk_window& state = *native;
  state.inner_width = std::max(1, static_cast<int>(std::lround(settings.inner_size.width)));
  state.inner_height = std::max(1, static_cast<int>(std::lround(settings.inner_size.height)));

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  state.window = GTK_WINDOW(widget);
  gtk_window_set_title(state.window, settings.title.c_str());
  gtk_window_set_resizable(state.window, settings.resizable);
  gtk_window_set_default_size(state.window, state.inner_width, state.inner_height);
  if (settings.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(settings.min_inner_size->width));
    hints.min_height = static_cast<int>(std::lround(settings.min_inner_size->height));
    gtk_window_set_geometry_hints(state.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (runtime.default_window_icon) {
    if (auto icon = pixbuf_from_rgba(*runtime.default_window_icon))
      gtk_window_set_icon(state.window, icon->get());
  }

  result<std::unique_ptr<gtk_webview>> view = make_gtk_webview(window);
  if (!view) {
    gtk_widget_destroy(widget);
    return std::unexpected(view.error());
  }
  state.view = (*view)->widget();
  gtk_container_add(GTK_CONTAINER(widget), state.view);
  gtk_widget_show(state.view);
  gtk_widget_grab_focus(state.view);

  connect_window_signal(widget, "delete-event", on_delete, state);
  connect_window_signal(widget, "configure-event", on_configure, state);
  connect_window_signal(widget, "window-state-event", on_window_state, state);
  gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK);
  connect_window_signal(widget, "property-notify-event", on_property, state);
  connect_window_signal(widget, "focus-in-event", on_focus_change, state);
  connect_window_signal(widget, "focus-out-event", on_focus_change, state);
  connect_window_signal(widget, "map-event", on_map_change, state);
  connect_window_signal(widget, "unmap-event", on_map_change, state);
  connect_window_signal(widget, "destroy", on_destroy, state);

  if (settings.centered) {
    state.announced_frame = announced_frame(state.window).value_or(frame_extents{});
    if (auto corner = centred_position(state, state.inner_width, state.inner_height)) {
      move_to(state, corner->first, corner->second);
      state.centre_for = std::pair{state.inner_width, state.inner_height};
    }
  }
  // The geometry it is created with is known to everyone: no events for it.
  const int scale = window_scale(state);
  state.reports = geometry_reports({{static_cast<std::uint32_t>(scaled(state.inner_width, scale)),
                                     static_cast<std::uint32_t>(scaled(state.inner_height, scale))},
                                    {scaled(state.outer_x, scale), scaled(state.outer_y, scale)}});

  (void)(*view)->load(start_address(settings.start_page));
  return native_window_parts{std::move(native), *std::move(view)};
}

frame_extents frame_of_window(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return {};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(surface, &x, &y);
  const int width = gdk_window_get_width(surface);
  const int height = gdk_window_get_height(surface);
  return {x - frame.x, y - frame.y, frame.x + frame.width - (x + width),
          frame.y + frame.height - (y + height)};
}

std::vector<monitor> gtk_monitors() {
  std::vector<monitor> found;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return found;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* screen = gdk_display_get_monitor(display, i))
      found.push_back(monitor_record(screen));
  return found;
}

std::optional<monitor> gtk_primary_monitor() {
  if (GdkMonitor* screen = primary_screen()) return monitor_record(screen);
  return std::nullopt;
}

}  // namespace vandrel::platform
