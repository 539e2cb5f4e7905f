/*
 * Runs the context work on a named thread with an 8 MiB stack and waits for it to end; the result
 * comes back through a shared optional slot.
 */
#include "shell/context_step.h"

#include <memory>
#include <optional>

#include "platform/fatal.h"
#include "platform/thread.h"

namespace vandrel::shell {

context::app_context build_context_on_own_thread() {
  constexpr std::size_t stack_size = 8 * 1024 * 1024;
  const std::string name = "vandrel-context";

  context::context_thread_work work{name, context::make_embedded_page_table(),
                                    std::make_shared<std::optional<context::app_context>>()};
  // A copy of the shared slot is kept here, because work itself is moved into the thread.
  context::context_slot slot = work.slot;

  auto thread = platform::spawn_thread(name, stack_size, [work = std::move(work)]() mutable {
    context::context_thread_main(std::move(work));
  });
  if (!thread)
    platform::fatal_error("unable to create thread with 8MiB stack: " + thread.error().message);
  // After the join the thread has ended, so the slot can be read with no race.
  if (auto joined = platform::join_thread(std::move(*thread)); !joined)
    platform::fatal_error("failed to join the context thread: " + joined.error().message);

  // Never go on with an empty record.
  if (!*slot) platform::fatal_error("the context thread ended without a record");
  return std::move(**slot);
}

}  // namespace vandrel::shell
