// Native threads on POSIX threads, so that the stack size can be chosen.
#include "platform/thread.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>

namespace vandrel::platform {
namespace {

// Starts native threads with an optional stack size and name, and joins them. spawn_thread packs
// the name and body into a heap start_block, whose ownership passes to the new thread only once
// pthread_create succeeds. thread_entry takes that block back, names the thread and runs the body.
// A join_handle either goes to join_thread, which marks it joined, or is detached when destroyed
// unjoined, so the thread's resources are released either way.
struct start_block {
  std::optional<std::string> name;
  std::function<void()> body;
};

void* thread_entry(void* raw) {
  std::unique_ptr<start_block> block(static_cast<start_block*>(raw));
  name_current_thread(block->name.value_or("<unnamed>"));
  // Linux thread names hold at most 15 characters plus the NUL, so the name is cut here;
  // name_current_thread still gets it whole.
  if (block->name) pthread_setname_np(pthread_self(), block->name->substr(0, 15).c_str());
  block->body();
  return nullptr;
}

}  // namespace

struct join_handle::impl {
  pthread_t thread{};
  bool joined = false;
};

join_handle::join_handle(std::unique_ptr<impl> state) : state_(std::move(state)) {}
join_handle::join_handle(join_handle&&) noexcept = default;
join_handle& join_handle::operator=(join_handle&&) noexcept = default;
// A moved-from handle has no state, so it detaches nothing.
join_handle::~join_handle() {
  if (state_ && !state_->joined) pthread_detach(state_->thread);
}

result<join_handle> spawn_thread(std::optional<std::string> name,
                                 std::optional<std::size_t> stack_size,
                                 std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_size) {
    if (int rc = pthread_attr_setstacksize(&attr, *stack_size); rc != 0) {
      pthread_attr_destroy(&attr);
      return fail(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
    }
  }
  auto block = std::make_unique<start_block>(start_block{std::move(name), std::move(body)});
  auto state = std::make_unique<join_handle::impl>();
  const int rc = pthread_create(&state->thread, &attr, thread_entry, block.get());
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return fail(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  block.release();  // the thread owns it now
  return join_handle(std::move(state));
}

status join_thread(join_handle handle) {
  auto& state = *handle.state_;
  const int rc = pthread_join(state.thread, nullptr);
  state.joined = true;
  if (rc != 0) return fail(std::string(std::strerror(rc)));
  return {};
}

}  // namespace vandrel::platform
