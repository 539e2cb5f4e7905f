// Top-level windows on Win32. The window messages become the shell's window
// events: WM_CLOSE the close request (the window is destroyed unless a
// handler kept it), WM_SIZE and WM_MOVE resized and moved, WM_ACTIVATE focus,
// WM_DESTROY the end; WM_GETMINMAXINFO holds the minimum inner size. Windows
// answers a move, resize or maximize while the call runs, so these events
// come during the request that caused them, as the layer allows.
//
// The window has no embedded browser in this build: its web view is a stand-in
// whose requests fail, and the window shows its background only.
#include <algorithm>
#include <cmath>

#include "platform/callback_guard.h"
#include "platform/shell_core.h"
#include "platform/window_placement.h"
#include "platform/windows/gui/gui_win.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

// Text of the failure that each request of the absent web view returns.
constexpr const char* no_browser = "no embedded browser in this build";

// Web view handed back with every window by create_win32_window: loading a page or running a
// script returns a failure carrying no_browser, so callers get an error rather than a silent
// success.
class absent_webview final : public native_webview {
 public:
  status load(const std::string&) override { return fail(no_browser); }
  status run_script(const std::string&) override { return fail(no_browser); }
};

// A fixed-size window loses both the sizing border and the maximize box, so neither dragging nor
// the caption button can resize it. set_decorations and set_fullscreen rebuild the style from this
// as well.
DWORD framed_style(bool resizable) {
  return resizable ? WS_OVERLAPPEDWINDOW
                   : (WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
}

// Windows counts 96 dots per inch as scale 1, so 144 gives 1.5 and 120 gives 1.25. A zero dpi is
// treated as 1.0 rather than giving a zero scale.
double scale_of_dpi(UINT dpi) { return dpi == 0 ? 1.0 : dpi / 96.0; }

// GetDpiForWindow is looked up by name, once, so the program still loads where user32 lacks it.
// Without it, or for a null window, the screen's horizontal DPI is used, and 96 when that reads as
// zero or less.
UINT dpi_of_window(HWND window) {
  using dpi_fn = UINT(WINAPI*)(HWND);
  static const auto for_window = reinterpret_cast<dpi_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (for_window != nullptr && window != nullptr) return for_window(window);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The frame Windows puts around an inner area for the style.
frame_extents frame_for(DWORD style, DWORD ex_style) {
  // A 100 by 100 inner box is grown by the frame of the style. If it became {-8, -31, 108, 108},
  // the extents would be 8 left, 31 top, 8 right and 8 bottom. FALSE tells the call that there is
  // no menu bar.
  RECT box{0, 0, 100, 100};
  AdjustWindowRectEx(&box, style, FALSE, ex_style);
  return {-box.left, -box.top, box.right - 100, box.bottom - 100};
}

// window_procedure reaches this object through the pointer kept in the window's GWLP_USERDATA.
// That pointer is set at WM_NCCREATE and cleared at WM_DESTROY and at WM_NCDESTROY.
struct win32_window final : native_window {
  explicit win32_window(window_handle::impl& shell_window) : owner(&shell_window) {}
  win32_window(const win32_window&) = delete;
  win32_window& operator=(const win32_window&) = delete;
  // Only the icon that create_win32_window made from the runtime's default is released here. The
  // HWND is ended through destroy or the close request, not by this destructor.
  ~win32_window() override {
    if (icon != nullptr) DestroyIcon(icon);
  }

  window_handle::impl* owner;  // the records this belongs to; they outlive it
  // Each call makes a fresh handle on the shared records, and that handle keeps them alive while
  // it exists, for example across the delivery of one event.
  window_handle handle() const { return window_handle(owner->shared_from_this()); }

  // Filled in by window_procedure at WM_NCCREATE, before CreateWindowExW returns, so the messages
  // sent during creation already find it.
  HWND window = nullptr;
  HICON icon = nullptr;
  bool resizable = true;
  bool decorated = true;
  bool fullscreen = false;
  // Placement saved on entering fullscreen and put back on leaving it. GetWindowPlacement needs
  // its length field set to the structure size.
  WINDOWPLACEMENT before_fullscreen{sizeof(WINDOWPLACEMENT)};
  // Physical pixels of the client area. WM_GETMINMAXINFO adds the frame to get the smallest outer
  // size.
  std::optional<physical_size> min_inner;
  // Events wait until the window is made: its created geometry is known.
  bool creating = true;
  // A maximize asked for while hidden: carried out with the next show.
  bool maximize_on_show = false;
  // Set at WM_DESTROY. From then on every request fails through gone() and no event is delivered.
  bool destroyed = false;

  DWORD style() const { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
  DWORD ex_style() const { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)); }

  // Guard shared by the requests. A destroyed window, or one whose creation never stored an HWND,
  // yields a failure instead of a call on a stale handle.
  status gone() const {
    if (destroyed || window == nullptr) return fail("the window is gone");
    return {};
  }

  // A maximize asked for while hidden follows the show at the normal
  // geometry rather than showing the window maximized at once: a window
  // manager of Wine's X11 driver learns the normal geometry to restore only
  // from a window mapped at it, and Windows keeps the same restore rectangle
  // either way.
  void show_at_normal_then_maximize(int command) {
    ShowWindow(window, command);
    if (maximize_on_show) ShowWindow(window, SW_MAXIMIZE);
    maximize_on_show = false;
  }

  status show() override {
    if (status ok = gone(); !ok) return ok;
    show_at_normal_then_maximize(SW_SHOW);
    return {};
  }
  status hide() override {
    if (status ok = gone(); !ok) return ok;
    ShowWindow(window, SW_HIDE);
    return {};
  }
  status unminimize() override {
    if (status ok = gone(); !ok) return ok;
    // Only an iconic window is restored, so a normal or maximized window keeps its state.
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    return {};
  }
  status focus() override {
    if (status ok = gone(); !ok) return ok;
    // A hidden window is left unfocused, and the call still reports success.
    if (!IsWindowVisible(window)) return {};
    // A process may take the foreground only when Windows lets it (the
    // second launch allowed it); otherwise the taskbar button flashes.
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(window);
    return {};
  }
  status maximize() override {
    if (status ok = gone(); !ok) return ok;
    // A visible window maximizes now. A hidden one only records the wish, and is_maximized reports
    // it as maximized from then on.
    if (IsWindowVisible(window))
      ShowWindow(window, SW_MAXIMIZE);
    else
      maximize_on_show = true;
    return {};
  }
  status destroy() override {
    if (status ok = gone(); !ok) return ok;
    // DestroyWindow sends WM_DESTROY before it returns, so destroyed is set and window_destroyed
    // has run by the time this returns.
    DestroyWindow(window);
    return {};
  }
  status set_decorations(bool wanted) override {
    if (status ok = gone(); !ok) return ok;
    if (wanted == decorated) return {};
    decorated = wanted;
    // Visibility and the minimized or maximized state carry over into the new style, so changing
    // the frame neither hides nor restores the window.
    const DWORD kept = style() & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowLongPtrW(window, GWL_STYLE, (wanted ? framed_style(resizable) : WS_POPUP) | kept);
    // SWP_FRAMECHANGED makes Windows recompute the frame for the new style, while the outer
    // rectangle keeps its place and size.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
  }
  status set_outer_position(physical_position position) override {
    if (status ok = gone(); !ok) return ok;
    if (!SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
      return fail(last_error_text());
    return {};
  }
  status set_inner_size(physical_size size) override {
    if (status ok = gone(); !ok) return ok;
    const frame_extents frame = frame_for(style(), ex_style());
    // Clamping to 0x3FFFFFFF keeps the cast to int, and the sum with the frame extents, within
    // range.
    const auto width = static_cast<int>(std::min<std::uint32_t>(size.width, 0x3FFFFFFF));
    const auto height = static_cast<int>(std::min<std::uint32_t>(size.height, 0x3FFFFFFF));
    // The outer size is the inner size plus the frame of the current style. With extents 8, 31, 8,
    // 8, an inner 800 by 600 asks for 816 by 639.
    if (!SetWindowPos(window, nullptr, 0, 0, width + frame.left + frame.right,
                      height + frame.top + frame.bottom,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
      return fail(last_error_text());
    return {};
  }
  status set_fullscreen(bool wanted) override {
    if (status ok = gone(); !ok) return ok;
    if (wanted == fullscreen) return {};
    if (wanted) {
      before_fullscreen.length = sizeof before_fullscreen;
      // Saved before the style changes, so leaving fullscreen gets back the framed position, size
      // and show state.
      GetWindowPlacement(window, &before_fullscreen);
      MONITORINFO info{sizeof info};
      GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
      // Set before the calls below, so handlers of the resize and move events those calls raise
      // already read the window as fullscreen.
      fullscreen = true;
      // Only visibility is kept from the old style, which drops the frame and any maximized state.
      // The window then covers the whole monitor rectangle, taskbar area included.
      SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | (style() & WS_VISIBLE));
      SetWindowPos(window, HWND_TOP, info.rcMonitor.left, info.rcMonitor.top,
                   info.rcMonitor.right - info.rcMonitor.left,
                   info.rcMonitor.bottom - info.rcMonitor.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
    } else {
      fullscreen = false;
      // The style is rebuilt from decorated and resizable rather than from a saved copy. The saved
      // placement then brings back the position, size and maximized state.
      SetWindowLongPtrW(window, GWL_STYLE,
                        (decorated ? framed_style(resizable) : WS_POPUP) | (style() & WS_VISIBLE));
      SetWindowPlacement(window, &before_fullscreen);
      SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return {};
  }
  // Shows only a window that is still hidden, so one already shown by show() is left as it is. A
  // maximize asked for earlier is applied here, and UpdateWindow paints at once.
  void show_created() override {
    if (!destroyed && window != nullptr && !IsWindowVisible(window)) {
      show_at_normal_then_maximize(SW_SHOWNORMAL);
      UpdateWindow(window);
    }
  }

  result<bool> is_visible() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    return IsWindowVisible(window) != 0;
  }
  result<bool> is_minimized() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    return IsIconic(window) != 0;
  }
  result<bool> is_maximized() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    // A pending maximize of a hidden window counts as maximized, matching what the next show will
    // do.
    return IsZoomed(window) != 0 || maximize_on_show;
  }
  result<bool> is_decorated() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    return decorated;
  }
  result<bool> is_fullscreen() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    return fullscreen;
  }
  result<bool> is_focused() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    // Focused means being the foreground window, not holding the keyboard focus inside it.
    return GetForegroundWindow() == window;
  }
  result<bool> is_resizable() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    return resizable;
  }
  result<physical_size> inner_size() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    RECT box{};
    GetClientRect(window, &box);
    // Negative differences are clamped to zero before the unsigned cast, so they cannot wrap to a
    // huge size.
    return physical_size{static_cast<std::uint32_t>(std::max<LONG>(0, box.right - box.left)),
                         static_cast<std::uint32_t>(std::max<LONG>(0, box.bottom - box.top))};
  }
  result<physical_size> outer_size() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    RECT box{};
    GetWindowRect(window, &box);
    return physical_size{static_cast<std::uint32_t>(std::max<LONG>(0, box.right - box.left)),
                         static_cast<std::uint32_t>(std::max<LONG>(0, box.bottom - box.top))};
  }
  result<physical_position> inner_position() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    POINT corner{0, 0};
    // The client area's origin, turned into screen coordinates, is the inner position.
    ClientToScreen(window, &corner);
    return physical_position{corner.x, corner.y};
  }
  result<physical_position> outer_position() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    RECT box{};
    GetWindowRect(window, &box);
    return physical_position{box.left, box.top};
  }
  result<double> scale_factor() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    return scale_of_dpi(dpi_of_window(window));
  }
  result<std::string> title() override {
    if (status ok = gone(); !ok) return std::unexpected(ok.error());
    // One extra character leaves room for the terminating null. The string is then cut to the
    // count actually copied, which is zero if the call fails.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return to_utf8(text);
  }
  std::optional<monitor> current_monitor() override {
    // Unlike the other queries, a gone window gives no monitor rather than an error.
    if (destroyed || window == nullptr) return std::nullopt;
    return monitor_of(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
  }

  // --- messages --------------------------------------------------------------
  void deliver(window_event event) {
    // Events raised while CreateWindowExW runs, or after WM_DESTROY, are dropped. The close
    // request and the destruction do not pass through here.
    if (creating || destroyed) return;
    (void)deliver_window_event(handle(), event);
  }

  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      // The close request reaches the handlers even during creation. The window is destroyed only
      // if no handler prevented it and no handler already destroyed it.
      case WM_CLOSE: {
        window_event event;
        event.type = window_event::kind::close_requested;
        // Holding this handle keeps the records alive through the handlers, even if they drop
        // their own handles.
        const window_handle self = handle();
        if (!deliver_window_event(self, event).close_prevented && !destroyed) DestroyWindow(window);
        return 0;
      }
      case WM_DESTROY: {
        destroyed = true;
        // The records may go with the last handle, below: no later message
        // of this window may reach them.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // This handle keeps the records alive until window_destroyed returns; they may go when it
        // is released.
        const window_handle self = handle();
        window_destroyed(self);
        return 0;
      }
      case WM_SIZE:
        // A minimize reports no resize, because its client size is zero. The restore that follows
        // reports the real size again.
        if (wparam != SIZE_MINIMIZED) {
          window_event event;
          event.type = window_event::kind::resized;
          event.size = {LOWORD(lparam), HIWORD(lparam)};
          deliver(event);
        }
        return 0;
      case WM_MOVE:
        // The outer rectangle is reported rather than WM_MOVE's client origin, so the position
        // matches outer_position. An iconic window's parked position is skipped.
        if (!IsIconic(window)) {
          RECT box{};
          GetWindowRect(window, &box);
          window_event event;
          event.type = window_event::kind::moved;
          event.position = {box.left, box.top};
          deliver(event);
        }
        return 0;
      case WM_ACTIVATE: {
        window_event event;
        event.type = LOWORD(wparam) == WA_INACTIVE ? window_event::kind::unfocused
                                                   : window_event::kind::focused;
        deliver(event);
        // break rather than return, so DefWindowProcW still runs and sets the keyboard focus on
        // activation.
        break;
      }
      case WM_GETMINMAXINFO:
        if (min_inner) {
          const frame_extents frame = frame_for(style(), ex_style());
          auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
          // The frame of the current style is added, so the smallest outer size still leaves
          // min_inner for the client area.
          limits->ptMinTrackSize.x = static_cast<LONG>(min_inner->width) + frame.left + frame.right;
          limits->ptMinTrackSize.y =
              static_cast<LONG>(min_inner->height) + frame.top + frame.bottom;
        }
        return 0;
      case 0x02E0: {  // WM_DPICHANGED: the suggested rectangle keeps the window's look
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // Resizing to the suggested rectangle raises WM_SIZE and WM_MOVE, so the resize and move
        // events come before the scale event.
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        window_event event;
        event.type = window_event::kind::scale_factor_changed;
        deliver(event);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE carries the pointer passed as CreateWindowExW's last argument. Storing it here
  // lets the later creation messages reach handle_message.
  if (message == WM_NCCREATE) {
    auto* native =
        static_cast<win32_window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    native->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
  }
  auto* native = reinterpret_cast<win32_window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, WM_GETMINMAXINFO among them, and those after the pointer was
  // cleared go straight to the default procedure.
  if (native == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // Cleared before handling, so nothing after this final message can reach the object.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // handle_message runs under guarded, labelled "a window message", with 0 as its fallback result.
  return guarded(
      "a window message", [&] { return native->handle_message(message, wparam, lparam); },
      LRESULT{0});
}

// Monitors whose information cannot be read are left out, and returning TRUE continues the
// enumeration.
BOOL CALLBACK collect_monitor(HMONITOR handle, HDC, LPRECT, LPARAM found) {
  if (auto screen = monitor_of(handle))
    reinterpret_cast<std::vector<monitor>*>(found)->push_back(*screen);
  return TRUE;
}

}  // namespace

std::optional<monitor> monitor_of(HMONITOR handle) {
  MONITORINFO info{sizeof info};
  if (handle == nullptr || !GetMonitorInfoW(handle, &info)) return std::nullopt;
  monitor screen;
  screen.position = {info.rcMonitor.left, info.rcMonitor.top};
  screen.size = {static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                 static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)};
  screen.work_area_position = {info.rcWork.left, info.rcWork.top};
  screen.work_area_size = {static_cast<std::uint32_t>(info.rcWork.right - info.rcWork.left),
                           static_cast<std::uint32_t>(info.rcWork.bottom - info.rcWork.top)};
  screen.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  // Every monitor gets the scale of the system DPI rather than its own, because dpi_of_window is
  // given no window.
  screen.scale_factor = scale_of_dpi(dpi_of_window(nullptr));
  return screen;
}

std::vector<monitor> win32_monitors() {
  std::vector<monitor> found;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::optional<monitor> win32_primary_monitor() {
  // The point (0, 0) lies on the primary monitor, and MONITOR_DEFAULTTOPRIMARY falls back to it in
  // any case.
  return monitor_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

result<native_window_parts> create_win32_window(const window_handle& window,
                                                const webview_window_settings& settings) {
  const app_runtime& runtime = window.state().app.state().runtime;
  // The native object exists before the HWND because its address becomes the creation parameter.
  // The unique_ptr frees it on an early return.
  auto native = std::make_unique<win32_window>(window.state());
  win32_window& state = *native;
  state.resizable = settings.resizable;
  if (runtime.default_window_icon) state.icon = icon_from_rgba(*runtime.default_window_icon);
  // Registered once per process, at the first window's creation.
  static const wchar_t* window_class =
      register_window_class(L"vandrel-window", window_procedure, nullptr);

  // Logical sizes are converted with the system DPI, since the window has no DPI of its own before
  // it exists.
  const double scale = scale_of_dpi(dpi_of_window(nullptr));
  const physical_size inner = to_physical(settings.inner_size, scale);
  if (settings.min_inner_size) state.min_inner = to_physical(*settings.min_inner_size, scale);
  const DWORD style = framed_style(settings.resizable);
  // Extended style 0, matching the one passed to CreateWindowExW, so the computed frame fits the
  // window made.
  const frame_extents frame = frame_for(style, 0);
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  // Centring uses the primary monitor's work area. Without a monitor, Windows picks the position.
  if (settings.centered) {
    if (auto screen = win32_primary_monitor()) {
      const physical_area area = work_area_of(*screen);
      const physical_position corner = centred_outer_position(area.origin, area.size, inner, frame);
      x = corner.x;
      y = corner.y;
    }
  }
  // WM_NCCREATE, WM_SIZE and WM_MOVE arrive during this call. Their events are dropped while
  // creating is still true.
  const HWND created = CreateWindowExW(0, window_class, to_wide(settings.title).c_str(), style, x,
                                       y, static_cast<int>(inner.width) + frame.left + frame.right,
                                       static_cast<int>(inner.height) + frame.top + frame.bottom,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), &state);
  if (created == nullptr) return fail("cannot create the window: " + last_error_text());
  if (state.icon != nullptr) {
    // The same icon serves both the large and the small slot.
    SendMessageW(created, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.icon));
    SendMessageW(created, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state.icon));
  }
  // Events are delivered from here on. The window stays hidden until show_created or show.
  state.creating = false;
  return native_window_parts{std::move(native), std::make_unique<absent_webview>()};
}

}  // namespace vandrel::platform
