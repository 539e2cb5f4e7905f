// The shell's setup routine: run once by the window shell on the UI thread
// when the event loop is ready, before any window exists.
#pragma once

#include <string>

#include "platform/app.h"
#include "platform/window.h"
#include "shell/handlers.h"

namespace vandrel::shell {

struct setup_state {
  std::string workspace_url;
};

inline constexpr std::string_view MAIN_WINDOW_TITLE = "QorvanTessary";
inline constexpr std::string_view START_PAGE = "loading.html";

// The main window at the loading page, then the probe thread, then the tray.
// A failure in a later step does not undo an earlier one.
status setup_shell(setup_state state, const platform::app_handle& app);

result<platform::window_handle> build_main_window(const platform::app_handle& app,
                                                  navigation_guard guard);

}  // namespace vandrel::shell
