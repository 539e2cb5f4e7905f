/*
 * Tests guarded and the UI-thread calls built on it. Before mark_shell_started, an exception
 * inside guarded ends the process with a report. After it, the exception goes to standard error
 * and becomes an error answer or a dropped task.
 */
#include "platform/callback_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/shell_core.h"
#include "unit/loop_double.h"

namespace vandrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(CallbackGuardDeathTest, BeforeTheShellHasStartedAnExceptionIsTheFatalReport) {
  // The threadsafe style re-runs the test binary for the child, so mark_shell_started in the next
  // test cannot reach it, whatever order the tests run in.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not yet started
  EXPECT_DEATH(guarded("a queued task", [] { throw std::runtime_error("no memory left"); }),
               "panicked at .*\na queued task failed during start-up: no memory left");
}

// After start-up nothing is fatal: the caller gets an error, the loop goes on,
// and each exception leaves one line on standard error.
TEST(CallbackGuard, AfterStartUpThrowingWorkIsAnErrorAnswerOrADroppedTask) {
  // From here on the flag stays set for the rest of this process.
  mark_shell_started();
  testing::loop_double loop;
  const app_handle& app = loop.app();

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(send_to_event_loop(app, [] { throw std::logic_error("queued"); }));
  std::atomic<bool> asked{false};
  result<int> answer = 0;
  // ask_ui waits for the UI thread's answer, so it runs on its own thread while this thread drives
  // the loop.
  std::thread asker([&] {
    answer = ask_ui(app, []() -> result<int> { throw 42; });
    asked = true;
  });
  int after = 0;
  ASSERT_TRUE(send_to_event_loop(app, [&after] { after = 1; }));
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while ((!asked || after == 0) && std::chrono::steady_clock::now() < give_up) loop.run_for(1ms);
  asker.join();
  const std::string lines = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(after, 1) << "the loop went on after a task threw";
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "the UI thread failed to carry out the request");
  EXPECT_NE(lines.find("a queued task failed: queued\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("a request to the UI thread failed: an exception of unknown type\n"),
            std::string::npos)
      << lines;
}

}  // namespace
}  // namespace vandrel::platform
