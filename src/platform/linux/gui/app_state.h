// Backend state of the GTK window shell, shared by the backend's sources, and
// the two ways a request reaches the UI thread: told (queued, answered with
// success at once) or asked (the caller waits for the answer).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/app.h"
#include "platform/callback_guard.h"
#include "platform/tray.h"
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
  GMainContext* main_context = nullptr;
  GMainLoop* loop = nullptr;
  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::optional<int> exit_code;

  // UI thread only from here on.
  std::map<std::string, window_handle, std::less<>> windows;
  WebKitWebContext* web_context = nullptr;  // made with the first window, kept for the run
  std::vector<menu_event_handler> menu_handlers;
  std::vector<std::shared_ptr<void>> kept_alive;  // tray icons, menus and their handlers
};

bool on_ui_thread(const app_handle::impl& app);

// Runs `work` on the UI thread and returns its status. From another thread the
// work is queued and success returned at once.
template <class Work>
status tell_ui(const app_handle& app, Work work) {
  if (on_ui_thread(app.state())) return work();
  return send_to_event_loop(app, [work = std::move(work)]() mutable { (void)work(); });
}

// Runs `work` on the UI thread and returns its result; from another thread the
// caller waits until the loop has carried it out. Work that throws there
// answers the caller with an error.
template <class Work>
auto ask_ui(const app_handle& app, Work work) -> std::invoke_result_t<Work&> {
  using answer_type = std::invoke_result_t<Work&>;
  if (on_ui_thread(app.state())) return work();
  if (!app.state().loop_running) return fail("the event loop is not running");
  auto slot = std::make_shared<std::promise<answer_type>>();
  std::future<answer_type> answer = slot->get_future();
  status queued = send_to_event_loop(app, [slot, work = std::move(work)]() mutable {
    slot->set_value(guarded("a request to the UI thread", work,
                            answer_type(fail("the UI thread failed to carry out the request"))));
  });
  if (!queued) return std::unexpected(queued.error());
  return answer.get();
}

}  // namespace vandrel::platform
