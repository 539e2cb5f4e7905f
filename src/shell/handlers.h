// How the shell ends and comes back: the main window's navigation guard,
// close-to-hide, and the second-launch callback. All run on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/url.h"
#include "platform/window.h"

namespace vandrel::shell {

// The private address that ends the shell: scheme "vandrel", host "quit".
inline constexpr std::string_view QUIT_SCHEME = "vandrel";
inline constexpr std::string_view QUIT_HOST = "quit";

struct navigation_guard {
  platform::app_handle app;
};

// Requests exit with code 0 and refuses the navigation for the quit address;
// allows everything else.
bool on_main_navigation(const navigation_guard& guard, const platform::url& target);

// A close request is refused and the window hidden; other events do nothing.
void on_window_event(const platform::window_handle& window, platform::window_event& event);

// Brings the main window back; the arguments and the directory are not used.
void on_second_instance(const platform::app_handle& app, std::vector<std::string> args,
                        std::string cwd);

}  // namespace vandrel::shell
