// The main window: label "main", at the loading page, centred, with the
// navigation guard attached.
#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/window.h"
#include "shell/navigation_guard.h"

namespace vandrel::shell {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "QorvanTessary";
inline constexpr std::string_view START_PAGE = "loading.html";

result<platform::window_handle> build_main_window(const platform::app_handle& app,
                                                  navigation_guard guard);

}  // namespace vandrel::shell
