// The notification-area icon with Shell_NotifyIconW: a hidden top-level
// window receives the icon's callback message (the mouse message in the low
// word of lParam) and the "TaskbarCreated" broadcast, after which the icon is
// added again. Releasing the right button opens the menu with TrackPopupMenu
// at the cursor, opening upwards, once the hidden window has been brought to
// the foreground (so that the menu closes when the user clicks elsewhere).
// Windows reports no leave of the icon: while the cursor is over it, a 15 ms
// timer checks whether it has left the icon's rectangle.
#include "platform/windows/gui/gui_win.h"

#include <shellapi.h>

#include <map>

#include "platform/callback_guard.h"
#include "platform/shell_core.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

// The timer identifier on the tray window; the WM_TIMER branch acts only on this one.
constexpr UINT_PTR leave_timer = 1;
constexpr UINT leave_check_ms = 15;

struct win32_menu_item final : native_object {
  // Assigned once at creation; create_win32_menu reuses it, so the command that TrackPopupMenu
  // returns maps back to this item.
  UINT command = 0;
};

// Owns the popup handle and destroys it with the object, so a menu left half built when
// create_win32_menu fails is freed too.
struct win32_menu final : native_object {
  HMENU handle = nullptr;
  std::map<UINT, std::string> ids;  // command -> item id
  ~win32_menu() override {
    if (handle != nullptr) DestroyMenu(handle);
  }
};

// Counting starts at 1, so 0 is never issued; open_menu relies on this because TrackPopupMenu
// returns 0 when nothing was chosen.
UINT next_command() {
  static UINT last = 0;
  return ++last;
}

struct win32_tray final : native_object {
  tray_icon::impl* record = nullptr;  // the layer keeps it for the run
  HWND window = nullptr;
  HICON icon = nullptr;
  UINT taskbar_created = 0;
  // True from the enter event to the leave event; while it is set, `area` holds the rectangle that
  // events report.
  bool inside = false;
  RECT area{};  // the icon's rectangle while the cursor is over it

  // The icon is deleted while `window` still exists, because that handle and uID 1 are what
  // identify it.
  ~win32_tray() override {
    NOTIFYICONDATAW data = base_data();
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (window != nullptr) DestroyWindow(window);
    if (icon != nullptr) DestroyIcon(icon);
  }

  NOTIFYICONDATAW base_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return data;
  }

  bool add() const {
    NOTIFYICONDATAW data = base_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = tray_callback_message;
    data.hIcon = icon;
    // szTip holds 128 wide characters and `data` starts zeroed, so at most 127 units leave the
    // terminator in place; a 200-unit tooltip shows its first 127.
    const std::wstring tip = to_wide(record->attributes.tooltip).substr(0, 127);
    tip.copy(data.szTip, tip.size());
    return Shell_NotifyIconW(NIM_ADD, &data) != 0;
  }

  RECT icon_rectangle(POINT cursor) const {
    NOTIFYICONIDENTIFIER which{};
    which.cbSize = sizeof which;
    which.hWnd = window;
    which.uID = 1;
    RECT box{};
    // A zero-width rectangle counts as no answer from the shell.
    if (SUCCEEDED(Shell_NotifyIconGetRect(&which, &box)) && box.right > box.left) return box;
    // Without the shell's answer: the small-icon square around where the
    // cursor entered.
    const int side = GetSystemMetrics(SM_CXSMICON);
    // With a 16-pixel side, a cursor at (100, 50) gives left 92, top 42, right 109, bottom 59,
    // which is 17 pixels wide with the cursor in the middle.
    return {cursor.x - side / 2, cursor.y - side / 2, cursor.x + side / 2 + 1,
            cursor.y + side / 2 + 1};
  }

  void send(tray_icon_event::kind kind, POINT cursor,
            tray_icon_event::mouse_button button = tray_icon_event::mouse_button::left,
            tray_icon_event::button_state state = tray_icon_event::button_state::up) {
    tray_icon_event event;
    event.type = kind;
    event.id = record->attributes.id;
    event.cursor_x = cursor.x;
    event.cursor_y = cursor.y;
    // During a hover the cached rectangle is reused; outside one, each event asks the shell again.
    const RECT box = inside ? area : icon_rectangle(cursor);
    event.rect_x = box.left;
    event.rect_y = box.top;
    event.rect_width = static_cast<std::uint32_t>(std::max<LONG>(0, box.right - box.left));
    event.rect_height = static_cast<std::uint32_t>(std::max<LONG>(0, box.bottom - box.top));
    event.button = button;
    event.state = state;
    deliver_icon_event(*record, event);
  }

  void open_menu(POINT cursor) {
    if (!record->attributes.popup_menu) return;
    // The menu's native object is taken to be a win32_menu; a missing one, or one without a
    // handle, opens nothing.
    auto* popup = static_cast<win32_menu*>(record->attributes.popup_menu->state().native.get());
    if (popup == nullptr || popup->handle == nullptr) return;
    SetForegroundWindow(window);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        popup->handle,
        TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x,
        cursor.y, 0, window, nullptr));
    // This empty message, posted after the menu returns, is the usual step that keeps the next
    // opening of a notification-icon menu from closing at once.
    PostMessageW(window, WM_NULL, 0, 0);
    // With TPM_RETURNCMD the choice comes back as the return value instead of a WM_COMMAND; 0
    // means the menu was dismissed, and a command missing from `ids` is ignored.
    if (chosen == 0) return;
    if (auto found = popup->ids.find(chosen); found != popup->ids.end())
      deliver_menu_event(record->app, found->second);
  }

  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    using kind = tray_icon_event::kind;
    using button = tray_icon_event::mouse_button;
    using pressed = tray_icon_event::button_state;
    // The != 0 test matters: if registration failed, taskbar_created is 0, which is WM_NULL, and
    // the WM_NULL that open_menu posts would otherwise add the icon again.
    if (message == taskbar_created && taskbar_created != 0) {
      add();
      return 0;
    }
    if (message == WM_TIMER && wparam == leave_timer) {
      POINT cursor{};
      GetCursorPos(&cursor);
      // The leave event is sent before `inside` is cleared, so it still reports the cached
      // rectangle.
      if (inside && !PtInRect(&area, cursor)) {
        KillTimer(window, leave_timer);
        send(kind::leave, cursor);
        inside = false;
      }
      return 0;
    }
    if (message != tray_callback_message) return DefWindowProcW(window, message, wparam, lparam);
    POINT cursor{};
    GetCursorPos(&cursor);
    switch (LOWORD(lparam)) {
      case WM_MOUSEMOVE:
        // The first move of a hover sends enter and then move from the same message; the timer
        // started here stops only once the cursor leaves `area`.
        if (!inside) {
          area = icon_rectangle(cursor);
          inside = true;
          send(kind::enter, cursor);
          SetTimer(window, leave_timer, leave_check_ms, nullptr);
        }
        send(kind::move, cursor);
        break;
      case WM_LBUTTONDOWN:
        send(kind::click, cursor, button::left, pressed::down);
        break;
      case WM_LBUTTONUP:
        send(kind::click, cursor, button::left, pressed::up);
        // A left release opens the menu only when the icon asks for it; a right release always
        // tries to.
        if (record->attributes.menu_on_left_click) open_menu(cursor);
        break;
      case WM_RBUTTONDOWN:
        send(kind::click, cursor, button::right, pressed::down);
        break;
      case WM_RBUTTONUP:
        send(kind::click, cursor, button::right, pressed::up);
        open_menu(cursor);
        break;
      case WM_MBUTTONDOWN:
        send(kind::click, cursor, button::middle, pressed::down);
        break;
      case WM_MBUTTONUP:
        send(kind::click, cursor, button::middle, pressed::up);
        break;
      case WM_LBUTTONDBLCLK:
        send(kind::double_click, cursor, button::left);
        break;
      case WM_RBUTTONDBLCLK:
        send(kind::double_click, cursor, button::right);
        break;
      case WM_MBUTTONDBLCLK:
        send(kind::double_click, cursor, button::middle);
        break;
      default:
        break;
    }
    return 0;
  }
};

LRESULT CALLBACK tray_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // WM_NCCREATE carries the win32_tray passed to CreateWindowExW; storing it here sets `window`
    // before CreateWindowExW returns, which add relies on.
    auto* tray = static_cast<win32_tray*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    tray->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray));
  }
  auto* tray = reinterpret_cast<win32_tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE find no pointer; those messages and the creation
  // messages go to DefWindowProcW, so creation proceeds without handle_message.
  if (tray == nullptr || message == WM_NCCREATE || message == WM_CREATE)
    return DefWindowProcW(window, message, wparam, lparam);
  return guarded(
      "a tray icon message", [&] { return tray->handle_message(message, wparam, lparam); },
      LRESULT{0});
}

}  // namespace

// Only a command number is made here; the item's text and state are read when its menu is built.
result<std::unique_ptr<native_object>> create_win32_menu_item(menu_item::impl&) {
  auto native = std::make_unique<win32_menu_item>();
  native->command = next_command();
  return native;
}

result<std::unique_ptr<native_object>> create_win32_menu(menu::impl& popup) {
  auto native = std::make_unique<win32_menu>();
  native->handle = CreatePopupMenu();
  if (native->handle == nullptr) return fail("cannot create the menu: " + last_error_text());
  for (const menu_item& entry : popup.items) {
    const menu_item::impl& item = entry.state();
    const auto* own = static_cast<const win32_menu_item*>(item.native.get());
    // An item without a native object of its own gets a fresh command here, so every entry has
    // one.
    const UINT command = own != nullptr ? own->command : next_command();
    std::string text = item.text;
    // The tab puts the accelerator text into the menu's right-aligned column.
    if (item.accelerator) text += "\t" + *item.accelerator;
    if (!AppendMenuW(native->handle, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), command,
                     to_wide(text).c_str()))
      return fail("cannot add a menu item: " + last_error_text());
    native->ids[command] = item.id;
  }
  return native;
}

result<std::unique_ptr<native_object>> create_win32_tray_icon(tray_icon::impl& tray) {
  auto native = std::make_unique<win32_tray>();
  native->record = &tray;
  native->icon = icon_from_rgba(tray.attributes.icon);
  if (native->icon == nullptr) return fail("cannot make the tray icon's image");
  native->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  // The class is registered on the first call only; later tray icons reuse its name.
  static const wchar_t* tray_class =
      register_window_class(L"vandrel-tray", tray_procedure, nullptr);
  // A hidden top-level window rather than a message-only one: only top-level
  // windows receive the taskbar's broadcast.
  if (CreateWindowExW(WS_EX_TOOLWINDOW, tray_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                      GetModuleHandleW(nullptr), native.get()) == nullptr)
    return fail("cannot create the tray icon's window: " + last_error_text());
  // On this or any earlier failure, dropping `native` runs its destructor, which destroys whatever
  // window and image were made.
  if (!native->add()) return fail("cannot add the tray icon: " + last_error_text());
  return native;
}

}  // namespace vandrel::platform
