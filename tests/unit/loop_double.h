// An application of the window shell without a window system, for tests of
// what happens on and for the UI thread: the test's thread is the UI thread,
// and its loop runs only while the test lets it (run_for). Queued tasks wake
// it as a backend's loop would be woken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/shell_core.h"

namespace vandrel::testing {

class loop_double {
 public:
  loop_double() {
    auto state = std::make_shared<platform::app_handle::impl>();
    state->ui_thread = std::this_thread::get_id();
    state->native = std::make_unique<native>(*this);
    state->loop_running = true;
    app_.emplace(state);
  }

  const platform::app_handle& app() const { return *app_; }

  // Runs the queued tasks, one for each wake-up, until none has come for
  // `quiet`.
  void run_for(std::chrono::milliseconds quiet) {
    for (;;) {
      {
        std::unique_lock held(lock_);
        if (!woken_.wait_for(held, quiet, [this] { return wakes_ > 0; })) return;
        --wakes_;
      }
      (void)app_->state().tasks->run_next();
    }
  }

  // Waits, without running anything, until a task has been queued and not
  // run yet; false when none has come within `limit`.
  bool wait_for_task(std::chrono::milliseconds limit) {
    std::unique_lock held(lock_);
    return woken_.wait_for(held, limit, [this] { return wakes_ > 0; });
  }

  // How often the loop was told to quit.
  int quits() const { return quits_; }

 private:
  class native final : public platform::native_app {
   public:
    explicit native(loop_double& owner) : owner_(owner) {}
    void wake() override {
      {
        std::lock_guard held(owner_.lock_);
        ++owner_.wakes_;
      }
      owner_.woken_.notify_all();
    }
    void run_loop() override {}
    void quit_loop() override { ++owner_.quits_; }
    std::vector<platform::monitor> monitors() override { return {}; }
    std::optional<platform::monitor> primary_monitor() override { return std::nullopt; }
    result<platform::native_window_parts> create_window(
        const platform::window_handle&, const platform::webview_window_settings&) override {
      return fail("no windows here");
    }
    result<std::unique_ptr<platform::native_object>> create_menu_item(
        platform::menu_item::impl&) override {
      return fail("no menus here");
    }
    result<std::unique_ptr<platform::native_object>> create_menu(platform::menu::impl&) override {
      return fail("no menus here");
    }
    result<std::unique_ptr<platform::native_object>> create_tray_icon(
        platform::tray_icon::impl&) override {
      return fail("no tray here");
    }

   private:
    loop_double& owner_;
  };

  std::mutex lock_;
  std::condition_variable woken_;
  std::size_t wakes_ = 0;
  int quits_ = 0;
  std::optional<platform::app_handle> app_;
};

}  // namespace vandrel::testing
