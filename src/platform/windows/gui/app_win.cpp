// The window shell's application on Win32: the UI thread's message loop
// (GetMessageW until WM_QUIT) and the wake-up of the portable task queue, one
// message posted to a message-only window for each queued task, so that the
// tasks run in the order queued among the window messages already waiting.
#include "platform/shell_core.h"
#include "platform/windows/gui/gui_win.h"

namespace vandrel::platform {
namespace {

using dpi_context_fn = BOOL(WINAPI*)(HANDLE);

// Per-monitor DPI awareness, set at run time where the system has it: the
// manifest declares none.
void become_dpi_aware() {
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto set_context = reinterpret_cast<dpi_context_fn>(
      reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
  if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(-4))) return;  // V2
  using aware_fn = BOOL(WINAPI*)();
  if (const auto set_aware = reinterpret_cast<aware_fn>(
          reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDPIAware"))))
    set_aware();
}

LRESULT CALLBACK wake_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == wake_message) {
    auto* queue = reinterpret_cast<ui_task_queue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (queue != nullptr) (void)queue->run_next();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class win32_app final : public native_app {
 public:
  win32_app(std::shared_ptr<ui_task_queue> tasks, HWND wake_window)
      : tasks_(std::move(tasks)), wake_window_(wake_window) {
    SetWindowLongPtrW(wake_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tasks_.get()));
  }

  void wake() override { PostMessageW(wake_window_, wake_message, 0, 0); }

  void run_loop() override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  void quit_loop() override { PostQuitMessage(0); }

  std::vector<monitor> monitors() override { return win32_monitors(); }
  std::optional<monitor> primary_monitor() override { return win32_primary_monitor(); }

  result<native_window_parts> create_window(const window_handle& window,
                                            const webview_window_settings& settings) override {
    return create_win32_window(window, settings);
  }
  result<std::unique_ptr<native_object>> create_menu_item(menu_item::impl& item) override {
    return create_win32_menu_item(item);
  }
  result<std::unique_ptr<native_object>> create_menu(menu::impl& popup) override {
    return create_win32_menu(popup);
  }
  result<std::unique_ptr<native_object>> create_tray_icon(tray_icon::impl& tray) override {
    return create_win32_tray_icon(tray);
  }

 private:
  std::shared_ptr<ui_task_queue> tasks_;  // outlives the window's last message
  HWND wake_window_;                      // kept for the run
};

}  // namespace

// The application pages have no web view to be shown in here; their origin
// is named all the same, for the addresses the shell builds.
std::string_view local_origin() { return "vandrel-app://localhost"; }

HICON icon_from_rgba(const rgba_image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                          DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out[i] = image.pixels[i + 2];
    out[i + 1] = image.pixels[i + 1];
    out[i + 2] = image.pixels[i];
    out[i + 3] = image.pixels[i + 3];
  }
  // The AND mask: the alpha channel decides, so an all-zero mask serves.
  const std::size_t row_bytes = ((image.width + 15) / 16) * 2;
  std::vector<std::uint8_t> mask_bits(row_bytes * image.height, 0);
  const HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height),
                                    1, 1, mask_bits.data());
  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmColor = colour;
  parts.hbmMask = mask;
  const HICON icon = mask != nullptr ? CreateIconIndirect(&parts) : nullptr;
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

const wchar_t* register_window_class(const wchar_t* name, WNDPROC procedure, HICON icon) {
  WNDCLASSEXW registration{};
  registration.cbSize = sizeof registration;
  registration.style = CS_HREDRAW | CS_VREDRAW;
  registration.lpfnWndProc = procedure;
  registration.hInstance = GetModuleHandleW(nullptr);
  registration.hIcon = icon;
  registration.hIconSm = icon;
  registration.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  registration.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  registration.lpszClassName = name;
  RegisterClassExW(&registration);  // a second registration of the name changes nothing
  return name;
}

result<std::unique_ptr<native_app>> open_native_app(const app_handle& app) {
  become_dpi_aware();
  const wchar_t* wake_class = register_window_class(L"vandrel-wake", wake_procedure, nullptr);
  const HWND wake_window = CreateWindowExW(0, wake_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
  if (wake_window == nullptr) return fail("cannot create the UI thread's message window");
  return std::make_unique<win32_app>(app.state().tasks, wake_window);
}

}  // namespace vandrel::platform
