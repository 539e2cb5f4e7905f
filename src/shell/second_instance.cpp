/*
 * Every hand-off from a later launch runs show_main_window on the running app.
 */
#include "shell/second_instance.h"

#include "shell/tray.h"

namespace vandrel::shell {

void on_second_instance(const platform::app_handle& app, std::vector<std::string>, std::string) {
  show_main_window(app);
}

}  // namespace vandrel::shell
