/*
 * Starts the program. It works out the workspace address, then puts together the application
 * builder with the single-instance and window-state plugins, the setup hook and close-to-hide. It
 * then builds the application context and hands the builder and the context to run_app. The
 * context step blocks until its thread is joined, so the UI loop only starts once the context is
 * finished.
 */
#include "shell/app_main.h"

#include "context/app_context.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "shell/close_to_hide.h"
#include "shell/context_step.h"
#include "shell/second_instance.h"
#include "shell/setup_shell.h"
#include "shell/single_instance.h"
#include "shell/window_state_plugin.h"
#include "shell/workspace_url.h"

namespace vandrel::shell {

void app_main() {
  std::string workspace_url = resolve_workspace_url();

  platform::app_builder builder = platform::new_app_builder();
  // The single-instance facility first, so that a second launch ends before
  // the geometry file is read.
  platform::register_plugin(builder, make_single_instance_plugin(on_second_instance));
  platform::register_plugin(builder,
                            make_window_state_plugin(".window-state.json", all_state_flags));
  platform::set_setup_hook(builder, [state = setup_state{std::move(workspace_url)}](
                                        const platform::app_handle& app) mutable {
    return setup_shell(std::move(state), app);
  });
  platform::add_window_event_handler(builder, close_to_hide);

  context::app_context built = build_context_on_own_thread();

  // Whatever run_app returns is handled as a failure and made fatal.
  const error failure =
      platform::run_app(std::move(builder), context::to_runtime(std::move(built)));
  platform::fatal_error("error while running vandrel: " + failure.message);
}

}  // namespace vandrel::shell
