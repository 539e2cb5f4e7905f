// The main window's navigation guard: the private quit address ends the shell
// and is never loaded; every other address is allowed. Runs on the UI thread.
#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/url.h"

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

}  // namespace vandrel::shell
