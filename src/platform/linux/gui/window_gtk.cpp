// Webview windows on GTK 3. Stands in for the Windows top-level window with its
// embedded-browser controller: a GtkWindow holding one WebKitWebView that fills
// it, so the inner size is the view's size and the outer position the window
// manager's frame corner. The window messages become GTK signals: delete-event
// (close request), configure-event (resized, moved), focus and window-state.
//
// Windows answers a move, resize or maximize while the call runs; X and the
// window manager answer later, in their own order. Configure reports therefore
// go through geometry_reports (held until the window system is quiet, judged
// with the state that came with them, answers to requests taken without an
// event), and the window created with a saved geometry is mapped only after
// the window-created hooks have applied it: the window manager maps it at that
// geometry, and a maximize waits for the map so that the window manager knows
// the normal geometry to return to.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/callback_guard.h"
#include "platform/linux/gui/pixbuf.h"
#include "platform/linux/gui/window_impl.h"
#include "platform/window_placement.h"

namespace vandrel::platform {
namespace {

using window_state = window_handle::impl;
using steady = geometry_reports::clock;

error gone() { return error{"the window is gone"}; }

// A status request carried out on the UI thread against a live window.
template <class Work>
status window_request(const window_handle& window, Work work) {
  if (!window.state().alive) return std::unexpected(gone());
  return tell_ui(window.state().app, [window, work]() mutable -> status {
    window_state& state = window.state();
    if (!state.alive || state.window == nullptr) return std::unexpected(gone());
    return work(state);
  });
}

// A query answered on the UI thread; other threads wait for the answer.
template <class Work>
auto window_query(const window_handle& window, Work work)
    -> result<std::invoke_result_t<Work&, window_state&>> {
  using value_type = std::invoke_result_t<Work&, window_state&>;
  if (!window.state().alive) return std::unexpected(gone());
  return ask_ui(window.state().app, [window, work]() mutable -> result<value_type> {
    window_state& state = window.state();
    if (!state.alive || state.window == nullptr) return std::unexpected(gone());
    return work(state);
  });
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
// busy manager makes that gap as long as a hand-off or a click. So a show made
// while the manager has not yet let go waits until WM_STATE says it has, and
// no longer than withdrawal_limit_ms, for a manager that never says so.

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
  window_state& state = window_from(data).state();
  state.withdrawal_limit = 0;  // this source ends with the return
  if (state.alive && state.window != nullptr) end_withdrawal(state);
  return G_SOURCE_REMOVE;
}

void begin_withdrawal(const window_handle& window) {
  window_state& state = window.state();
  state.withdrawing = true;
  if (state.withdrawal_limit != 0) g_source_remove(state.withdrawal_limit);
  state.withdrawal_limit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, withdrawal_limit_ms, on_withdrawal_limit, new window_handle(window),
      [](gpointer data) { delete static_cast<window_handle*>(data); });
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
        const window_event answered = deliver_window_event(window_from(data), request);
        return answered.close_prevented ? TRUE : FALSE;
      },
      TRUE);
}

// The held report is due: judged with the state known now, delivered as events.
gboolean settle_now(gpointer data) {
  const window_handle& window = window_from(data);
  window_state& state = window.state();
  state.settle_source = 0;
  if (!state.alive || state.window == nullptr) return G_SOURCE_REMOVE;
  const geometry_changes changes = state.reports.settle(reported_modes(state), steady::now());
  if (changes.resized) {
    window_event resized;
    resized.type = window_event::kind::resized;
    resized.size = *changes.resized;
    (void)deliver_window_event(window, resized);
  }
  if (state.alive && changes.moved) {
    window_event moved;
    moved.type = window_event::kind::moved;
    moved.position = *changes.moved;
    (void)deliver_window_event(window, moved);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_settle(gpointer data) {
  return guarded(
      "a window's moves and resizes", [&] { return settle_now(data); }, G_SOURCE_REMOVE);
}

void hold_report(const window_handle& window, window_geometry geometry) {
  window_state& state = window.state();
  const steady::time_point now = steady::now();
  state.reports.report(geometry, now);
  if (state.settle_source != 0) g_source_remove(state.settle_source);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*state.reports.due() - now);
  state.settle_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, wait.count())), on_settle,
      new window_handle(window), [](gpointer data) { delete static_cast<window_handle*>(data); });
}

gboolean window_configured(GdkEventConfigure* event, gpointer data) {
  const window_handle& window = window_from(data);
  window_state& state = window.state();
  if (!state.alive || state.window == nullptr) return FALSE;
  const int scale = window_scale(state);

  state.inner_width = event->width;
  state.inner_height = event->height;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(event->window, &frame);
  state.outer_x = frame.x;
  state.outer_y = frame.y;
  hold_report(window, {{static_cast<std::uint32_t>(scaled(event->width, scale)),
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
  window_state& state = window_from(data).state();
  state.reported_state = event->new_window_state;
  state.state = answered_state(state);
  return FALSE;
}

gboolean on_map_change(GtkWidget*, GdkEvent* event, gpointer data) {
  window_state& state = window_from(data).state();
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
  window_state& state = window_from(data).state();
  if (!state.withdrawing || event->atom != gdk_atom_intern_static_string("WM_STATE")) return FALSE;
  if (event->state == GDK_PROPERTY_DELETE || !held_by_window_manager(event->window))
    end_withdrawal(state);
  return FALSE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  guarded("a focus change", [&] {
    window_event change;
    change.type = event->in ? window_event::kind::focused : window_event::kind::unfocused;
    (void)deliver_window_event(window_from(data), change);
  });
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  const window_handle& window = window_from(data);
  window_state& state = window.state();
  if (!state.alive) return;
  state.alive = false;
  if (state.settle_source != 0) g_source_remove(state.settle_source);
  state.settle_source = 0;
  if (state.withdrawal_limit != 0) g_source_remove(state.withdrawal_limit);
  state.withdrawal_limit = 0;
  for (WebKitScriptMessageReply* reply : state.unanswered) webkit_script_message_reply_unref(reply);
  state.unanswered.clear();
  guarded("a destroyed window", [&] {
    window_event destroyed;
    destroyed.type = window_event::kind::destroyed;
    (void)deliver_window_event(window, destroyed);
  });
  auto& windows = state.app.state().windows;
  if (auto found = windows.find(state.label);
      found != windows.end() && &found->second.state() == &state)
    windows.erase(found);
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

result<window_handle> create_on_ui(const app_handle& app, webview_window_settings settings) {
  auto& shell = app.state();
  if (settings.label.empty()) return fail("a window label must not be empty");
  if (shell.windows.contains(settings.label))
    return fail("a window with the label \"" + settings.label + "\" already exists");

  auto state = std::make_shared<window_state>(app);
  state->label = settings.label;
  state->on_navigation = std::move(settings.on_navigation);
  state->inner_width = std::max(1, static_cast<int>(std::lround(settings.inner_size.width)));
  state->inner_height = std::max(1, static_cast<int>(std::lround(settings.inner_size.height)));
  window_handle window(state);

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  state->window = GTK_WINDOW(widget);
  gtk_window_set_title(state->window, settings.title.c_str());
  gtk_window_set_resizable(state->window, settings.resizable);
  gtk_window_set_default_size(state->window, state->inner_width, state->inner_height);
  if (settings.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(settings.min_inner_size->width));
    hints.min_height = static_cast<int>(std::lround(settings.min_inner_size->height));
    gtk_window_set_geometry_hints(state->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (shell.runtime.default_window_icon) {
    if (auto icon = pixbuf_from_rgba(*shell.runtime.default_window_icon))
      gtk_window_set_icon(state->window, icon->get());
  }

  result<WebKitWebView*> view = make_webview(window);
  if (!view) {
    state->alive = false;
    gtk_widget_destroy(widget);
    state->window = nullptr;
    return std::unexpected(view.error());
  }
  state->view = *view;
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(state->view));
  gtk_widget_show(GTK_WIDGET(state->view));
  gtk_widget_grab_focus(GTK_WIDGET(state->view));

  connect_window_signal(widget, "delete-event", on_delete, window);
  connect_window_signal(widget, "configure-event", on_configure, window);
  connect_window_signal(widget, "window-state-event", on_window_state, window);
  gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK);
  connect_window_signal(widget, "property-notify-event", on_property, window);
  connect_window_signal(widget, "focus-in-event", on_focus_change, window);
  connect_window_signal(widget, "focus-out-event", on_focus_change, window);
  connect_window_signal(widget, "map-event", on_map_change, window);
  connect_window_signal(widget, "unmap-event", on_map_change, window);
  connect_window_signal(widget, "destroy", on_destroy, window);
  shell.windows.emplace(state->label, window);

  if (settings.centered) {
    state->announced_frame = announced_frame(state->window).value_or(frame_extents{});
    if (auto corner = centred_position(*state, state->inner_width, state->inner_height)) {
      move_to(*state, corner->first, corner->second);
      state->centre_for = std::pair{state->inner_width, state->inner_height};
    }
  }
  // The geometry it is created with is known to everyone: no events for it.
  const int scale = window_scale(*state);
  state->reports =
      geometry_reports({{static_cast<std::uint32_t>(scaled(state->inner_width, scale)),
                         static_cast<std::uint32_t>(scaled(state->inner_height, scale))},
                        {scaled(state->outer_x, scale), scaled(state->outer_y, scale)}});

  webkit_web_view_load_uri(state->view, start_address(settings.start_page).c_str());

  // The hooks run before the window is mapped (see the top of this file); a
  // window that should be visible is shown after them, if they have not.
  for (const plugin& facility : shell.plugins)
    if (facility.on_window_created) facility.on_window_created(app, window);
  if (settings.visible && state->alive) gtk_widget_show(widget);
  return window;
}

}  // namespace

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

int window_scale(const window_handle::impl& window) {
  return window.window != nullptr
             ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.window)))
             : 1;
}

window_event deliver_window_event(const window_handle& window, window_event event) {
  auto& shell = window.state().app.state();
  for (const auto& handler : shell.window_event_handlers) handler(window, event);
  for (const plugin& facility : shell.plugins)
    if (facility.on_window_event) facility.on_window_event(window, event);
  return event;
}

void prevent_close(window_event& event) { event.close_prevented = true; }

result<window_handle> create_webview_window(const app_handle& app,
                                            webview_window_settings settings) {
  return ask_ui(app, [app, settings = std::move(settings)]() mutable {
    return create_on_ui(app, std::move(settings));
  });
}

std::optional<window_handle> get_webview_window(const app_handle& app, std::string_view label) {
  auto lookup = [app, wanted = std::string(label)]() -> result<std::optional<window_handle>> {
    auto& windows = app.state().windows;
    if (auto found = windows.find(wanted); found != windows.end()) return found->second;
    return std::optional<window_handle>{};
  };
  auto answer = ask_ui(app, lookup);
  return answer ? *answer : std::nullopt;
}

std::vector<window_handle> all_windows(const app_handle& app) {
  auto answer = ask_ui(app, [app]() -> result<std::vector<window_handle>> {
    std::vector<window_handle> found;
    for (const auto& [label, window] : app.state().windows) found.push_back(window);
    return found;
  });
  return answer ? *answer : std::vector<window_handle>{};
}

std::vector<monitor> available_monitors(const app_handle& app) {
  auto answer = ask_ui(app, []() -> result<std::vector<monitor>> {
    std::vector<monitor> found;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return found;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
      if (GdkMonitor* screen = gdk_display_get_monitor(display, i))
        found.push_back(monitor_record(screen));
    return found;
  });
  return answer ? *answer : std::vector<monitor>{};
}

std::optional<monitor> primary_monitor(const app_handle& app) {
  auto answer = ask_ui(app, []() -> result<std::optional<monitor>> {
    if (GdkMonitor* screen = primary_screen()) return monitor_record(screen);
    return std::optional<monitor>{};
  });
  return answer ? *answer : std::nullopt;
}

std::optional<monitor> monitor_of_window(const window_handle& window) {
  auto answer = window_query(window, [](window_state& state) -> std::optional<monitor> {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(state.window));
    GdkDisplay* display = gdk_display_get_default();
    if (surface == nullptr || display == nullptr) return std::nullopt;
    if (GdkMonitor* screen = gdk_display_get_monitor_at_window(display, surface))
      return monitor_record(screen);
    return std::nullopt;
  });
  return answer ? *answer : std::nullopt;
}

const std::string& window_label(const window_handle& window) { return window.state().label; }
app_handle window_app(const window_handle& window) { return window.state().app; }

status show_window(const window_handle& window) {
  return window_request(window, [](window_state& state) -> status {
    if (state.withdrawing) {
      state.show_pending = true;
    } else {
      gtk_widget_show(GTK_WIDGET(state.window));
    }
    return {};
  });
}

status hide_window(const window_handle& window) {
  return window_request(window, [window](window_state& state) -> status {
    state.show_pending = false;
    state.focus_pending.reset();
    GtkWidget* widget = GTK_WIDGET(state.window);
    if (!gtk_widget_get_visible(widget)) return {};
    GdkWindow* surface = gtk_widget_get_window(widget);
    const bool held = surface != nullptr && held_by_window_manager(surface);
    gtk_widget_hide(widget);
    if (held) begin_withdrawal(window);
    return {};
  });
}

status unminimize_window(const window_handle& window) {
  return window_request(window, [](window_state& state) -> status {
    gtk_window_deiconify(state.window);
    state.state = GdkWindowState(state.state & ~GDK_WINDOW_STATE_ICONIFIED);
    return {};
  });
}

status focus_window(const window_handle& window) {
  return window_request(window, [](window_state& state) -> status {
    const guint32 now = gtk_get_current_event_time();
    // Presenting shows a hidden window, so it waits like a show.
    if (state.withdrawing) {
      state.show_pending = true;
      state.focus_pending = now;
    } else {
      present(state, now);
    }
    return {};
  });
}

status maximize_window(const window_handle& window) {
  return window_request(window, [](window_state& state) -> status {
    if ((state.reported_state & GDK_WINDOW_STATE_MAXIMIZED) == 0)
      state.reports.request_mode(requested_mode::maximized, steady::now());
    if (state.on_screen)
      gtk_window_maximize(state.window);
    else
      state.maximize_when_mapped = true;
    state.state = GdkWindowState(state.state | GDK_WINDOW_STATE_MAXIMIZED);
    return {};
  });
}

status close_window(const window_handle& window) {
  return window_request(window, [window](window_state& state) -> status {
    window_event request;
    request.type = window_event::kind::close_requested;
    if (!deliver_window_event(window, request).close_prevented && state.window != nullptr)
      gtk_widget_destroy(GTK_WIDGET(state.window));
    return {};
  });
}

result<bool> is_window_visible(const window_handle& window) {
  return window_query(window, [](window_state& state) -> bool {
    return state.show_pending || gtk_widget_get_visible(GTK_WIDGET(state.window));
  });
}

result<bool> is_window_minimized(const window_handle& window) {
  return window_query(window, [](window_state& state) -> bool {
    return (state.state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

result<bool> is_window_maximized(const window_handle& window) {
  return window_query(window, [](window_state& state) -> bool {
    return (state.state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  });
}

result<bool> is_window_decorated(const window_handle& window) {
  return window_query(
      window, [](window_state& state) -> bool { return gtk_window_get_decorated(state.window); });
}

result<bool> is_window_fullscreen(const window_handle& window) {
  return window_query(window, [](window_state& state) -> bool {
    return (state.state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
}

result<bool> is_window_focused(const window_handle& window) {
  return window_query(
      window, [](window_state& state) -> bool { return gtk_window_is_active(state.window); });
}

result<bool> is_window_resizable(const window_handle& window) {
  return window_query(
      window, [](window_state& state) -> bool { return gtk_window_get_resizable(state.window); });
}

result<physical_size> inner_size(const window_handle& window) {
  return window_query(window, [](window_state& state) -> physical_size {
    const int scale = window_scale(state);
    return {static_cast<std::uint32_t>(scaled(state.inner_width, scale)),
            static_cast<std::uint32_t>(scaled(state.inner_height, scale))};
  });
}

result<physical_size> outer_size(const window_handle& window) {
  return window_query(window, [](window_state& state) -> physical_size {
    const int scale = window_scale(state);
    const frame_extents frame = frame_of(state);
    return {
        static_cast<std::uint32_t>(scaled(state.inner_width + frame.left + frame.right, scale)),
        static_cast<std::uint32_t>(scaled(state.inner_height + frame.top + frame.bottom, scale))};
  });
}

result<physical_position> outer_position(const window_handle& window) {
  return window_query(window, [](window_state& state) -> physical_position {
    const int scale = window_scale(state);
    return {scaled(state.outer_x, scale), scaled(state.outer_y, scale)};
  });
}

result<physical_position> inner_position(const window_handle& window) {
  return window_query(window, [](window_state& state) -> physical_position {
    const int scale = window_scale(state);
    const frame_extents frame = frame_of(state);
    return {scaled(state.outer_x + frame.left, scale), scaled(state.outer_y + frame.top, scale)};
  });
}

result<double> scale_factor(const window_handle& window) {
  return window_query(window, [](window_state& state) -> double { return window_scale(state); });
}

result<std::string> window_title(const window_handle& window) {
  return window_query(window, [](window_state& state) -> std::string {
    const char* title = gtk_window_get_title(state.window);
    return title != nullptr ? title : "";
  });
}

status set_decorations(const window_handle& window, bool decorated) {
  return window_request(window, [decorated](window_state& state) -> status {
    gtk_window_set_decorated(state.window, decorated);
    return {};
  });
}

status set_outer_position(const window_handle& window, physical_position position) {
  return window_request(window, [position](window_state& state) -> status {
    const int scale = window_scale(state);
    state.centre_for.reset();
    request_move(state, unscaled(position.x, scale), unscaled(position.y, scale));
    return {};
  });
}

status set_inner_size(const window_handle& window, physical_size size) {
  return window_request(window, [size](window_state& state) -> status {
    const int scale = window_scale(state);
    state.inner_width = unscaled_extent(size.width, scale);
    state.inner_height = unscaled_extent(size.height, scale);
    state.reports.request_size({static_cast<std::uint32_t>(scaled(state.inner_width, scale)),
                                static_cast<std::uint32_t>(scaled(state.inner_height, scale))},
                               steady::now());
    gtk_window_resize(state.window, state.inner_width, state.inner_height);
    state.pending_fit = window_box{{state.outer_x, state.outer_y},
                                   {static_cast<std::uint32_t>(state.inner_width),
                                    static_cast<std::uint32_t>(state.inner_height)}};
    return {};
  });
}

status set_fullscreen(const window_handle& window, bool fullscreen) {
  return window_request(window, [fullscreen](window_state& state) -> status {
    if (((state.reported_state & GDK_WINDOW_STATE_FULLSCREEN) != 0) != fullscreen)
      state.reports.request_mode(
          fullscreen ? requested_mode::fullscreen : requested_mode::not_fullscreen, steady::now());
    if (state.on_screen)
      apply_fullscreen(state, fullscreen);
    else
      state.fullscreen_when_mapped = fullscreen;
    state.state = GdkWindowState(fullscreen ? state.state | GDK_WINDOW_STATE_FULLSCREEN
                                            : state.state & ~GDK_WINDOW_STATE_FULLSCREEN);
    return {};
  });
}

}  // namespace vandrel::platform
