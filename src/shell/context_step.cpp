#include "shell/context_step.h"

#include <memory>
#include <optional>

#include "platform/fatal.h"
#include "platform/thread.h"

namespace vandrel::shell {

context::app_context build_context_on_own_thread() {
  auto slot = std::make_shared<std::optional<context::app_context>>();
  auto thread = platform::spawn_thread("vandrel-context", 8 * 1024 * 1024,
                                       [slot] { *slot = context::build_app_context(); });
  if (!thread)
    platform::fatal_error("unable to create thread with 8MiB stack: " + thread.error().message);
  (void)platform::join_thread(std::move(*thread));
  return std::move(**slot);
}

}  // namespace vandrel::shell
