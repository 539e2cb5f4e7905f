// The single-instance objects of Windows: a named mutex (CreateMutexW, owned
// by its creator, ERROR_ALREADY_EXISTS for every later launch) and a hidden
// top-level window found by its class and window name, to which a later
// launch sends WM_COPYDATA with SendMessageTimeoutW. The names live in the
// local object namespace of the user's logon session, so they are the user's
// own. The window belongs to the thread that creates it: its messages are
// handled by that thread's message loop, the UI thread's.
//
// The endpoint is the window of class "<id>-sic" named "<id>-siw".
#include <windows.h>

#include "platform/callback_guard.h"
#include "platform/instance.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

// What a copy-data message may carry; a larger one is dropped unread.
constexpr std::size_t max_payload_bytes = 4u << 20;

constexpr DWORD handoff_ex_style =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;  // 0x080800A0

HINSTANCE own_module() { return GetModuleHandleW(nullptr); }

}  // namespace

// --- the lock --------------------------------------------------------------------

struct named_lock::impl {
  HANDLE mutex = nullptr;
  ~impl() {
    if (mutex == nullptr) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
};

named_lock::named_lock(std::unique_ptr<impl> state) : state_(std::move(state)) {}
named_lock::named_lock(named_lock&&) noexcept = default;
named_lock& named_lock::operator=(named_lock&&) noexcept = default;
named_lock::~named_lock() = default;

lock_attempt create_named_lock(std::string_view name) {
  lock_attempt attempt;
  const std::wstring wide_name = to_wide(name);
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, wide_name.c_str());
  const DWORD code = GetLastError();
  if (mutex == nullptr) {
    // A name held by another user's object cannot be opened: access denied,
    // not "already exists".
    attempt.state = lock_attempt::outcome::failed;
    attempt.failure = system_error_text(code);
    return attempt;
  }
  if (code == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    attempt.state = lock_attempt::outcome::already_held;
    return attempt;
  }
  auto state = std::make_unique<named_lock::impl>();
  state->mutex = mutex;
  attempt.state = lock_attempt::outcome::acquired;
  attempt.lock.emplace(std::move(state));
  return attempt;
}

// --- the endpoint ------------------------------------------------------------------

namespace {

struct handoff_target {
  handoff_receiver receiver;
};

LRESULT CALLBACK handoff_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
      return 0;
    }
    case WM_DESTROY:
      delete reinterpret_cast<handoff_target*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    case WM_COPYDATA: {
      const auto* target =
          reinterpret_cast<handoff_target*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (target == nullptr || data == nullptr || data->cbData > max_payload_bytes) return 1;
      const std::string_view payload(static_cast<const char*>(data->lpData),
                                     data->lpData != nullptr ? data->cbData : 0);
      const auto kind = static_cast<std::uint32_t>(data->dwData);
      return static_cast<LRESULT>(guarded(
          "a second launch's message", [&] { return target->receiver(kind, payload); },
          std::uint32_t{1}));
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

struct handoff_server::impl {
  HWND window = nullptr;
  std::wstring class_name;
  ~impl() {
    if (window != nullptr) DestroyWindow(window);
    UnregisterClassW(class_name.c_str(), own_module());
  }
};

handoff_server::handoff_server(std::unique_ptr<impl> state) : state_(std::move(state)) {}
handoff_server::handoff_server(handoff_server&&) noexcept = default;
handoff_server& handoff_server::operator=(handoff_server&&) noexcept = default;
handoff_server::~handoff_server() = default;

result<handoff_server> start_handoff_server(const handoff_endpoint& endpoint,
                                            handoff_receiver receiver) {
  auto state = std::make_unique<handoff_server::impl>();
  state->class_name = to_wide(endpoint.window_class);
  const std::wstring window_name = to_wide(endpoint.window_name);

  WNDCLASSEXW registration{};
  registration.cbSize = sizeof registration;  // 80
  registration.lpfnWndProc = handoff_procedure;
  registration.hInstance = own_module();
  registration.lpszClassName = state->class_name.c_str();
  if (RegisterClassExW(&registration) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("cannot register the hand-off window class: " + last_error_text());

  auto* target = new handoff_target{std::move(receiver)};
  state->window = CreateWindowExW(handoff_ex_style, state->class_name.c_str(), window_name.c_str(),
                                  0, 0, 0, 0, 0, nullptr, nullptr, own_module(), target);
  if (state->window == nullptr) {
    // WM_CREATE may not have run; WM_DESTROY never does.
    const std::string reason = last_error_text();
    delete target;
    return fail("cannot create the hand-off window: " + reason);
  }
  SetWindowLongPtrW(state->window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  return handoff_server(std::move(state));
}

struct handoff_connection::impl {
  HWND window = nullptr;
};

handoff_connection::handoff_connection(std::unique_ptr<impl> state) : state_(std::move(state)) {}
handoff_connection::handoff_connection(handoff_connection&&) noexcept = default;
handoff_connection& handoff_connection::operator=(handoff_connection&&) noexcept = default;
handoff_connection::~handoff_connection() = default;

std::optional<handoff_connection> find_handoff_server(const handoff_endpoint& endpoint) {
  const std::wstring class_name = to_wide(endpoint.window_class);
  const std::wstring window_name = to_wide(endpoint.window_name);
  const HWND window = FindWindowW(class_name.c_str(), window_name.c_str());
  if (window == nullptr) return std::nullopt;
  auto state = std::make_unique<handoff_connection::impl>();
  state->window = window;
  return handoff_connection(std::move(state));
}

result<std::uint32_t> send_handoff(handoff_connection connection, std::uint32_t kind,
                                   std::string_view payload, std::chrono::milliseconds timeout) {
  const HWND window = connection.state_->window;
  // The running instance brings its window to the front, which Windows allows
  // only to a process that the foreground process has let do so.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != 0) AllowSetForegroundWindow(process);

  if (payload.size() > 0xFFFFFFFFu) return fail("payload too large");
  COPYDATASTRUCT data{};
  data.dwData = kind;
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = const_cast<char*>(payload.data());
  DWORD_PTR answer = 0;
  const auto wait = static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(0, timeout.count()));
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                          wait, &answer) == 0)
    return fail("the running instance did not take the message: " + last_error_text());
  return static_cast<std::uint32_t>(answer);
}

}  // namespace vandrel::platform
