// Native threads with an optional name and stack size. A join_handle that is
// dropped without join() detaches its thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace vandrel::platform {

class join_handle {
 public:
  struct impl;
  explicit join_handle(std::unique_ptr<impl> state);
  join_handle(join_handle&&) noexcept;
  join_handle& operator=(join_handle&&) noexcept;
  ~join_handle();  // detaches when not joined

 private:
  friend status join_thread(join_handle handle);
  std::unique_ptr<impl> state_;
};

// Starts `body` on a new thread. Without a stack size the system default applies.
result<join_handle> spawn_thread(std::optional<std::string> name,
                                 std::optional<std::size_t> stack_size, std::function<void()> body);

// Waits for the thread to end and releases it.
status join_thread(join_handle handle);

// The name given to the calling thread, "main" for the process's first thread,
// "<unnamed>" for threads started without one.
std::string current_thread_name();

// For the backend's start of a thread: the name the calling thread goes by.
void name_current_thread(std::string name);

}  // namespace vandrel::platform
