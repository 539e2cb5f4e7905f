// A scripted window system for the window shell: the native half of the
// layer (platform/native.h) with the real portable half over it. It records
// every native request in order and lets a test drive events (tray clicks,
// menu choices, close requests, page calls) on the test's own thread, which
// plays the UI thread.
#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/result.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace fake {

// Thrown by the loop once it has run what the build phase queued (the setup
// hook among it), so that the test takes over the (never-returning) entry
// routine's thread.
struct run_finished {};

struct window_record {
  vandrel::platform::webview_window_settings settings;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  bool focused = false;
  bool destroyed = false;
  vandrel::platform::physical_size inner{1200, 800};
  vandrel::platform::physical_position outer{200, 100};
  bool fail_queries = false;   // every is_* query answers with an error
  bool fail_requests = false;  // every request answers with an error
};

struct world {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> log;       // native requests in the order they were made
  std::vector<std::string> page_log;  // scripts and navigations, in the order run
  std::map<std::string, window_record> windows;
  std::optional<vandrel::platform::tray_icon_attributes> tray;
  std::vector<std::pair<std::string, std::string>> menu_items;  // id, text
  std::vector<int> exit_requests;  // the code, each time the loop was told to quit
  std::optional<vandrel::platform::app_runtime> runtime;
  std::optional<vandrel::platform::app_handle> app;
  std::string invoke_key;
  std::size_t wakes = 0;  // tasks queued for the UI thread and not run yet

  // Failure injection.
  bool fail_window_creation = false;
  bool fail_tray_icon = false;
};

world& state();
void reset();

// Runs the tasks queued for the UI thread, as the loop would, until
// `page_log` holds at least `count` entries or the time runs out.
std::vector<std::string> wait_for_page_log(std::size_t count, int timeout_ms = 5000);

// What the running application was built with: its plug-ins in their order,
// and its window-event handlers.
std::vector<std::string> plugin_names();
std::size_t window_event_handler_count();

// Event delivery, as the real loop would do it on the UI thread.
void click_tray(vandrel::platform::tray_icon_event::mouse_button button,
                vandrel::platform::tray_icon_event::button_state state,
                vandrel::platform::tray_icon_event::kind kind =
                    vandrel::platform::tray_icon_event::kind::click);
void choose_menu(const std::string& id);
// Returns true when the window was closed (nobody prevented it).
bool request_close(const std::string& label);
// The window system destroyed the window.
void destroy_window(const std::string& label);
bool navigate(const std::string& label, const std::string& address);
// A page of the window posts the call {key, cmd, args}: nothing when it is
// dropped, else its answer. `key` defaults to the run's invoke key.
std::optional<vandrel::result<std::string>> page_call(const std::string& label,
                                                      const std::string& command,
                                                      const std::string& args_json = "{}",
                                                      bool local_page = true,
                                                      std::optional<std::string> key = {});
void run_queued();

}  // namespace fake
