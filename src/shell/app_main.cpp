#include "shell/app_main.h"

#include <memory>
#include <optional>

#include "context/app_context.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "shell/context_step.h"
#include "shell/workspace_url.h"

namespace vandrel::shell {

void app_main() {
  std::string workspace_url = resolve_workspace_url();

  platform::app_builder builder = platform::new_app_builder();
  platform::set_setup_hook(
      builder,
      [url = std::move(workspace_url)](const platform::app_handle&) -> status { return {}; });

  context::app_context built = build_context_on_own_thread();

  const error failure =
      platform::run_app(std::move(builder), context::to_runtime(std::move(built)));
  platform::fatal_error("error while running vandrel: " + failure.message);
}

}  // namespace vandrel::shell
