/*
 * Builds the main window, starts the workspace probe on a thread that nobody joins, then builds
 * the tray and returns its status. A window failure returns before the probe starts, and a failed
 * spawn is fatal.
 */
#include "shell/setup_shell.h"

#include "platform/fatal.h"
#include "platform/thread.h"
#include "shell/main_window.h"
#include "shell/navigation_guard.h"
#include "shell/probe.h"
#include "shell/tray.h"

namespace vandrel::shell {

status setup_shell(setup_state state, const platform::app_handle& app) {
  std::string workspace_url = std::move(state.workspace_url);
  // The guard gets its own clone of the app handle.
  navigation_guard guard{platform::clone_app_handle(app)};

  auto main_window = build_main_window(app, std::move(guard));
  if (!main_window) return std::unexpected(main_window.error());

  probe_task task{*main_window, workspace_url};
  auto probe = platform::spawn_thread(
      std::nullopt, std::nullopt,
      [task = std::move(task)]() mutable { probe_thread_main(std::move(task)); });
  if (!probe) platform::fatal_error("failed to spawn thread: " + probe.error().message);
  // Dropping the join handle detaches the probe: nobody waits for it.

  return build_tray(app);
}

}  // namespace vandrel::shell
