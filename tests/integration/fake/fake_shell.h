// A scripted stand-in for the GUI half of the window shell. It records every
// request in order and lets a test drive events (tray clicks, menu choices,
// close requests) on the test's own thread, which plays the UI thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace fake {

// Thrown by run_app once the build phase and the setup hook have run, so that
// the test takes over the (never-returning) entry routine's thread.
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
  std::vector<std::string> log;       // requests in the order they were made
  std::vector<std::string> page_log;  // scripts and navigations, from any thread
  std::map<std::string, window_record> windows;
  std::optional<vandrel::platform::tray_icon_attributes> tray;
  std::vector<std::pair<std::string, std::string>> menu_items;  // id, text
  std::vector<int> exit_requests;
  std::optional<vandrel::platform::app_runtime> runtime;
  std::optional<vandrel::platform::app_handle> app;
  std::string invoke_key;
  std::vector<std::function<void()>> queued;  // tasks sent to the event loop

  // Failure injection.
  bool fail_window_creation = false;
  bool fail_menu_item = false;
  bool fail_tray_icon = false;
};

world& state();
void reset();

// Waits until `page_log` holds at least `count` entries or the time runs out.
std::vector<std::string> wait_for_page_log(std::size_t count, int timeout_ms = 5000);

// Event delivery, as the real loop would do it on the UI thread.
void click_tray(vandrel::platform::tray_icon_event::mouse_button button,
                vandrel::platform::tray_icon_event::button_state state,
                vandrel::platform::tray_icon_event::kind kind =
                    vandrel::platform::tray_icon_event::kind::click);
void choose_menu(const std::string& id);
// Returns true when the window was closed (nobody prevented it).
bool request_close(const std::string& label);
bool navigate(const std::string& label, const std::string& address);
void run_queued();

}  // namespace fake
