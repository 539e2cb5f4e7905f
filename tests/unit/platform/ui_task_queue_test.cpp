#include "platform/ui_task_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vandrel::platform {
namespace {

// Tasks from several threads at once: each thread's tasks run in the order it
// posted them, and every one runs once.
TEST(UiTaskQueue, RunsEachPostersTasksInOrder) {
  ui_task_queue queue;
  constexpr int posters = 4;
  constexpr int each = 500;
  std::vector<std::vector<int>> ran(posters);
  std::vector<std::thread> threads;
  for (int poster = 0; poster < posters; ++poster)
    threads.emplace_back([&, poster] {
      for (int n = 0; n < each; ++n)
        ASSERT_TRUE(queue.post([&ran, poster, n] { ran[poster].push_back(n); }));
    });
  int run = 0;
  while (run < posters * each)
    if (queue.run_next()) ++run;
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(queue.run_next()) << "a task ran twice or came from nowhere";
  for (const auto& order : ran) {
    ASSERT_EQ(order.size(), std::size_t{each});
    for (int n = 0; n < each; ++n) ASSERT_EQ(order[n], n);
  }
}

// Once closed, a task is refused with the reason and released at once; the
// first reason stays. The tasks still waiting are released by drop_waiting
// without running.
TEST(UiTaskQueue, RefusesAfterCloseAndDropsWhatWaits) {
  ui_task_queue queue;
  auto held = std::make_shared<int>(0);
  bool ran = false;
  ASSERT_TRUE(queue.post([held, &ran] { ran = true; }));
  queue.close("the event loop is quitting");
  queue.close("the event loop has ended");

  auto refused_holds = std::make_shared<int>(0);
  const status refused = queue.post([refused_holds, &ran] { ran = true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the event loop is quitting");
  EXPECT_EQ(refused_holds.use_count(), 1) << "the refused task was kept";

  EXPECT_EQ(held.use_count(), 2);
  queue.drop_waiting();
  EXPECT_EQ(held.use_count(), 1) << "a dropped task was kept";
  EXPECT_FALSE(queue.run_next());
  EXPECT_FALSE(ran);
}

TEST(UiAnswer, AnAnswerNeverGivenIsAnError) {
  std::future<result<int>> given;
  std::future<result<int>> dropped;
  {
    ui_answer<result<int>> kept;
    ui_answer<result<int>> lost;
    given = kept.future();
    dropped = lost.future();
    kept.give(7);
  }
  const result<int> kept_answer = given.get();
  ASSERT_TRUE(kept_answer);
  EXPECT_EQ(*kept_answer, 7);
  const result<int> answer = dropped.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "the event loop ended before the request was carried out");
}

}  // namespace
}  // namespace vandrel::platform
