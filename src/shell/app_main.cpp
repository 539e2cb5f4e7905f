#include "shell/app_main.h"

#include <memory>
#include <optional>

#include "context/app_context.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "platform/thread.h"
#include "shell/workspace_url.h"

namespace vandrel::shell {

void app_main() {
  std::string workspace_url = resolve_workspace_url();

  platform::app_builder builder = platform::new_app_builder();
  platform::set_setup_hook(
      builder,
      [url = std::move(workspace_url)](const platform::app_handle&) -> status { return {}; });

  // The context is built on a thread of its own with an 8 MiB stack.
  auto slot = std::make_shared<std::optional<context::app_context>>();
  auto thread = platform::spawn_thread("vandrel-context", 8 * 1024 * 1024,
                                       [slot] { *slot = context::build_app_context(); });
  if (!thread)
    platform::fatal_error("unable to create thread with 8MiB stack: " + thread.error().message);
  (void)platform::join_thread(std::move(*thread));
  context::app_context built = std::move(**slot);

  const error failure =
      platform::run_app(std::move(builder), context::to_runtime(std::move(built)));
  platform::fatal_error("error while running vandrel: " + failure.message);
}

}  // namespace vandrel::shell
