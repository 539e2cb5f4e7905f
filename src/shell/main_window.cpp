/*
 * Creates the main webview window: visible, centered and resizable, 1200 by 800 with a 960 by 640
 * minimum, and with each navigation passed to on_main_navigation.
 */
#include "shell/main_window.h"

namespace vandrel::shell {

result<platform::window_handle> build_main_window(const platform::app_handle& app,
                                                  navigation_guard guard) {
  platform::webview_window_settings settings;
  settings.label = std::string(MAIN_WINDOW_LABEL);
  settings.start_page = std::string(START_PAGE);
  settings.title = std::string(MAIN_WINDOW_TITLE);
  settings.inner_size = {1200, 800};
  settings.min_inner_size = platform::logical_size{960, 640};
  settings.resizable = true;
  settings.visible = true;
  settings.centered = true;
  // The callback owns its own copy of the guard, so no outside object has to outlive the window.
  settings.on_navigation = [guard = std::move(guard)](const platform::url& target) {
    return on_main_navigation(guard, target);
  };
  return platform::create_webview_window(app, std::move(settings));
}

}  // namespace vandrel::shell
