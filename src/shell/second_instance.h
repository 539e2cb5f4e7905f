// What the running shell does when a later launch hands off to it: it brings
// its main window back. The single-instance facility's callback; UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/app.h"

namespace vandrel::shell {

// Shows the main window (see show_main_window); the arguments and the
// directory are not used.
void on_second_instance(const platform::app_handle& app, std::vector<std::string> args,
                        std::string cwd);

}  // namespace vandrel::shell
