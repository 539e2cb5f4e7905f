// The portable half of the window shell, shared by every backend: the records
// behind the handles, the two ways work reaches the UI thread, and the entry
// points through which a backend passes on what its window system reports.
// Backends (native.h) include it; the code above the layer never does.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/app.h"
#include "platform/callback_guard.h"
#include "platform/native.h"
#include "platform/tray.h"
#include "platform/ui_task_queue.h"
#include "platform/url.h"
#include "platform/window.h"

namespace vandrel::platform {

struct app_builder::impl {
  std::string invoke_key;
  std::vector<plugin> plugins;
  setup_hook setup;
  std::vector<window_event_handler> window_event_handlers;
};

struct app_handle::impl {
  app_runtime runtime;
  std::string invoke_key;
  std::vector<plugin> plugins;
  setup_hook setup;
  std::vector<window_event_handler> window_event_handlers;
  std::thread::id ui_thread;
  std::shared_ptr<ui_task_queue> tasks = std::make_shared<ui_task_queue>();
  std::atomic<bool> loop_running{false};
  std::unique_ptr<native_app> native;  // from the first step of run_app on

  // UI thread only from here on.
  std::optional<int> exit_code;
  std::map<std::string, window_handle, std::less<>> windows;
  std::vector<menu_event_handler> menu_handlers;
  std::vector<std::shared_ptr<void>> kept_alive;  // menus, their items and tray icons
};

// Shared by the window's handles; its natives may hand out more of them.
struct window_handle::impl : std::enable_shared_from_this<window_handle::impl> {
  impl(app_handle owner, std::string name) : app(std::move(owner)), label(std::move(name)) {}

  app_handle app;
  std::string label;
  std::atomic<bool> alive{true};  // read from any thread; false once destroyed

  // UI thread only from here on.
  navigation_hook on_navigation;
  std::unique_ptr<native_window> window;
  std::unique_ptr<native_webview> webview;
  // Scripts asked for before the first document committed, run once it has.
  bool committed = false;
  std::vector<std::string> held_scripts;
};

struct menu_item::impl {
  app_handle app;
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
  std::unique_ptr<native_object> native;
};

struct menu::impl {
  std::vector<menu_item> items;
  std::unique_ptr<native_object> native;
};

struct tray_icon::impl {
  app_handle app;
  tray_icon_attributes attributes;
  std::unique_ptr<native_object> native;
};

bool on_ui_thread(const app_handle::impl& app);

// Runs `work` on the UI thread and returns its status. From another thread the
// work is queued and success returned at once, or the queue's refusal.
template <class Work>
status tell_ui(const app_handle& app, Work work) {
  if (on_ui_thread(app.state())) return work();
  return send_to_event_loop(app, [work = std::move(work)]() mutable { (void)work(); });
}

// Runs `work` on the UI thread and returns its result; from another thread the
// caller waits until the loop has carried it out. Work that throws there
// answers the caller with an error; so does work the loop never runs, because
// it was refused or dropped when the loop ended.
template <class Work>
auto ask_ui(const app_handle& app, Work work) -> std::invoke_result_t<Work&> {
  using answer_type = std::invoke_result_t<Work&>;
  if (on_ui_thread(app.state())) return work();
  if (!app.state().loop_running) return fail("the event loop is not running");
  auto slot = std::make_shared<ui_answer<answer_type>>();
  std::future<answer_type> answer = slot->future();
  // The task alone holds the slot, so that a task dropped unrun answers.
  status queued =
      send_to_event_loop(app, [slot = std::move(slot), work = std::move(work)]() mutable {
        slot->give(guarded("a request to the UI thread", work,
                           answer_type(fail("the UI thread failed to carry out the request"))));
      });
  if (!queued) return std::unexpected(queued.error());
  return answer.get();
}

// --- what a backend reports --------------------------------------------------
// All on the UI thread.

// Passes one event to the application's window-event handlers, then to every
// plug-in's; returns the event as they left it (close_prevented).
window_event deliver_window_event(const window_handle& window, window_event event);

// The window is gone: it answers no request from now on, the handlers get the
// destroyed event and the label is free again.
void window_destroyed(const window_handle& window);

// A navigation of the window's web view: true allows it (navigation_hook).
bool allow_navigation(const window_handle& window, const url& target);

// A document committed in the window's web view: the first one runs the
// scripts held until then.
void document_committed(const window_handle& window);

// A chosen menu item: its id goes to every menu-event handler.
void deliver_menu_event(const app_handle& app, const std::string& item_id);
// An event of the tray icon, for its handler.
void deliver_icon_event(const tray_icon::impl& tray, const tray_icon_event& event);

}  // namespace vandrel::platform
