// The parts of the Win32 window-shell backend, as they see each other.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "platform/native.h"

namespace vandrel::platform {

// The messages this backend posts to its own windows.
inline constexpr UINT wake_message = WM_APP + 1;
inline constexpr UINT tray_callback_message = WM_APP + 2;

// An icon of the image's size (a 32-bit colour bitmap with its alpha and an
// AND mask made from it); null when the system refuses it.
HICON icon_from_rgba(const rgba_image& image);

// Registers a window class of this module once; its name.
const wchar_t* register_window_class(const wchar_t* name, WNDPROC procedure, HICON icon);

// The top-level window of `window`, not shown yet, with its stand-in web view.
result<native_window_parts> create_win32_window(const window_handle& window,
                                                const webview_window_settings& settings);

std::vector<monitor> win32_monitors();
std::optional<monitor> win32_primary_monitor();
std::optional<monitor> monitor_of(HMONITOR handle);

result<std::unique_ptr<native_object>> create_win32_menu_item(menu_item::impl& item);
result<std::unique_ptr<native_object>> create_win32_menu(menu::impl& popup);
result<std::unique_ptr<native_object>> create_win32_tray_icon(tray_icon::impl& tray);

}  // namespace vandrel::platform
