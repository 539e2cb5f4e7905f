// Work handed to the UI thread by the shell's requests (tell_ui, ask_ui,
// send_to_event_loop, request_exit), on a loop that runs only when the test
// lets it. No caller may wait forever: every wait here is bounded, and a
// caller still waiting at the bound fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/shell_core.h"
#include "unit/loop_double.h"

namespace vandrel::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto generous = 30s;

// Runs `ask` on a thread of its own and returns its answer, or nothing when it
// has not come within the bound (the thread is then left behind).
template <class Ask>
std::optional<result<int>> answer_from_another_thread(Ask ask, auto&& while_waiting) {
  auto task = std::make_shared<std::packaged_task<result<int>()>>(std::move(ask));
  std::future<result<int>> answer = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  while_waiting();
  if (answer.wait_for(generous) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

TEST(UiThread, WorkFromOtherThreadsRunsOnTheUiThreadInOrder) {
  testing::loop_double loop;
  const app_handle& app = loop.app();
  const std::thread::id ui = std::this_thread::get_id();

  std::vector<int> order;
  bool all_on_ui = true;
  std::atomic<bool> asked{false};
  std::thread sender([&] {
    for (int n = 0; n < 3; ++n) {
      ASSERT_TRUE(tell_ui(app, [&, n]() -> status {
        all_on_ui = all_on_ui && std::this_thread::get_id() == ui;
        order.push_back(n);
        return {};
      }));
      ASSERT_TRUE(send_to_event_loop(app, [&, n] { order.push_back(10 + n); }));
    }
    // Answered once everything queued before it has run.
    const result<int> answer = ask_ui(app, [&]() -> result<int> {
      all_on_ui = all_on_ui && std::this_thread::get_id() == ui;
      return static_cast<int>(order.size());
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, 6);
    asked = true;
  });
  // On the UI thread itself the work is done at once, before the call returns.
  int here = 0;
  ASSERT_TRUE(tell_ui(app, [&]() -> status {
    here = 1;
    return {};
  }));
  EXPECT_EQ(here, 1);

  const auto give_up = std::chrono::steady_clock::now() + generous;
  while (!asked && std::chrono::steady_clock::now() < give_up) loop.run_for(1ms);
  sender.join();
  EXPECT_EQ(order, (std::vector<int>{0, 10, 1, 11, 2, 12}));
  EXPECT_TRUE(all_on_ui);
}

// Once the loop has been told to quit, nothing more is queued: a task is
// refused with an error, and a caller that would wait for an answer gets the
// error at once instead.
TEST(UiThread, AfterTheExitRequestWorkIsRefused) {
  testing::loop_double loop;
  const app_handle& app = loop.app();
  request_exit(app, 3);
  EXPECT_EQ(app.state().exit_code, 3);
  EXPECT_EQ(loop.quits(), 1);
  request_exit(app, 4);  // the first code stays
  EXPECT_EQ(app.state().exit_code, 3);

  bool ran = false;
  const status queued = send_to_event_loop(app, [&] { ran = true; });
  ASSERT_FALSE(queued);
  EXPECT_EQ(queued.error().message, "the event loop is quitting");

  std::optional<status> told;
  const auto asked = answer_from_another_thread(
      [&]() -> result<int> {
        told = tell_ui(app, [&]() -> status {
          ran = true;
          return {};
        });
        return ask_ui(app, [&]() -> result<int> {
          ran = true;
          return 1;
        });
      },
      [] {});
  ASSERT_TRUE(asked) << "ask_ui waited for a loop that had been told to quit";
  ASSERT_FALSE(*asked);
  EXPECT_EQ(asked->error().message, "the event loop is quitting");
  ASSERT_TRUE(told);
  ASSERT_FALSE(*told);
  EXPECT_EQ(told->error().message, "the event loop is quitting");

  loop.run_for(1ms);
  EXPECT_FALSE(ran);
}

// An exit request from another thread takes effect on the UI thread; work
// offered after it has is refused.
TEST(UiThread, AnExitRequestFromAnotherThreadClosesTheQueueOnTheUiThread) {
  testing::loop_double loop;
  const app_handle& app = loop.app();
  std::thread([&] { request_exit(app, 0); }).join();
  EXPECT_EQ(loop.quits(), 0) << "the loop was told to quit off the UI thread";
  ASSERT_TRUE(loop.wait_for_task(generous));
  loop.run_for(1ms);
  EXPECT_EQ(loop.quits(), 1);
  EXPECT_EQ(app.state().exit_code, 0);
  EXPECT_FALSE(send_to_event_loop(app, [] {}));
}

// A caller waiting when the loop ends with its task still queued is answered
// with an error as the loop's end drops the task; one that asks when the
// loop has ended is answered at once.
TEST(UiThread, ACallerWaitingWhenTheLoopEndsGetsAnError) {
  testing::loop_double loop;
  const app_handle& app = loop.app();
  bool ran = false;
  const auto asked = answer_from_another_thread(
      [&]() -> result<int> {
        return ask_ui(app, [&]() -> result<int> {
          ran = true;
          return 1;
        });
      },
      [&] {
        ASSERT_TRUE(loop.wait_for_task(generous));
        // What the run does once its loop has returned.
        app.state().loop_running = false;
        app.state().tasks->close("the event loop has ended");
        app.state().tasks->drop_waiting();
      });
  ASSERT_TRUE(asked) << "ask_ui waited for a task that was dropped";
  ASSERT_FALSE(*asked);
  EXPECT_EQ(asked->error().message, "the event loop ended before the request was carried out");
  EXPECT_FALSE(ran);

  const auto late = answer_from_another_thread(
      [&]() -> result<int> { return ask_ui(app, []() -> result<int> { return 1; }); }, [] {});
  ASSERT_TRUE(late);
  ASSERT_FALSE(*late);
  EXPECT_EQ(late->error().message, "the event loop is not running");
}

}  // namespace
}  // namespace vandrel::platform
