// The notification-area icon, its two-item menu, and the window routines
// behind them. Everything here runs on the UI thread and looks the main window
// up by its label on every event.
#pragma once

#include "platform/app.h"
#include "platform/tray.h"
#include "shell/main_window.h"

namespace vandrel::shell {

inline constexpr std::string_view TRAY_ICON_ID = "main";
inline constexpr std::string_view MENU_ID_SHOW_HIDE = "show_hide";
inline constexpr std::string_view MENU_ID_QUIT = "quit";
inline constexpr std::string_view MENU_TEXT_SHOW_HIDE = "显示 / 隐藏";
inline constexpr std::string_view MENU_TEXT_QUIT = "退出";
inline constexpr std::string_view TRAY_TOOLTIP = "QorvanTessary";

// Items, menu, the default-icon check (fatal when the icon is absent), then
// the icon. Returns the first error.
status build_tray(const platform::app_handle& app);

void on_tray_menu_event(const platform::app_handle& app, const platform::menu_event& event);
void on_tray_icon_event(const platform::app_handle& app, const platform::tray_icon_event& event);

// Hides the main window when it is visible and not minimized, shows it otherwise.
void toggle_main_window(const platform::app_handle& app);
// Unminimize, show, focus; each request's error is ignored.
void show_main_window(const platform::app_handle& app);

}  // namespace vandrel::shell
