// The queue of work handed to the UI thread, free of any event loop: tasks
// run one at a time in the order they came, each when the backend's loop
// wakes the UI thread for it (native_app::wake, once for every task queued).
// Once the loop has been told to quit the queue is closed: a task offered
// then is refused with an error at once, and the tasks still waiting when the
// loop has ended are dropped unrun, so that nobody waits for them.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "platform/result.h"

namespace vandrel::platform {

class ui_task_queue {
 public:
  // Any thread. Fails once closed, with the reason given to close(); the task
  // is then destroyed unrun.
  status post(std::function<void()> task);

  // UI thread: runs the oldest waiting task through guarded(), so that one
  // that throws leaves a line on standard error and the loop goes on. False
  // when none waits.
  bool run_next();

  // Refuses every task offered from now on; the first reason given stays.
  void close(std::string reason);

  // Destroys the waiting tasks unrun, releasing what they hold.
  void drop_waiting();

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> waiting_;
  std::optional<std::string> closed_;
};

// The answer a caller waits for while a task carries its request out on the
// UI thread. A task that is destroyed without having given it (dropped by the
// queue) answers with an error, so that the caller never waits forever.
template <class Answer>
class ui_answer {
 public:
  ui_answer() = default;
  ui_answer(const ui_answer&) = delete;
  ui_answer& operator=(const ui_answer&) = delete;
  ~ui_answer() {
    if (!given_)
      promise_.set_value(Answer(fail("the event loop ended before the request was carried out")));
  }

  std::future<Answer> future() { return promise_.get_future(); }
  void give(Answer answer) {
    given_ = true;
    promise_.set_value(std::move(answer));
  }

 private:
  std::promise<Answer> promise_;
  bool given_ = false;
};

}  // namespace vandrel::platform
