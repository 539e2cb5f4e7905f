#include "platform/ui_task_queue.h"

#include <utility>

#include "platform/callback_guard.h"

namespace vandrel::platform {

status ui_task_queue::post(std::function<void()> task) {
  std::unique_lock held(lock_);
  if (closed_) {
    std::string reason = *closed_;
    held.unlock();
    task = nullptr;  // what it holds goes outside the lock
    return fail(std::move(reason));
  }
  waiting_.push_back(std::move(task));
  return {};
}

bool ui_task_queue::run_next() {
  std::function<void()> task;
  {
    std::lock_guard held(lock_);
    if (waiting_.empty()) return false;
    task = std::move(waiting_.front());
    waiting_.pop_front();
  }
  guarded("a queued task", task);
  return true;
}

void ui_task_queue::close(std::string reason) {
  std::lock_guard held(lock_);
  if (!closed_) closed_ = std::move(reason);
}

void ui_task_queue::drop_waiting() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard held(lock_);
    dropped.swap(waiting_);
  }
  // Destroyed here, outside the lock: a waiting caller is answered meanwhile.
}

}  // namespace vandrel::platform
