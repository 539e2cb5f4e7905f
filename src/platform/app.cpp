// The run of the window shell, which every backend shares: the order of the
// run and of its end, and the queue of work for the UI thread. The backend
// opens its window system and runs its loop (native.h).
#include <cstdio>
#include <cstdlib>

#include "platform/fatal.h"
#include "platform/shell_core.h"

namespace vandrel::platform {
namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

bool on_ui_thread(const app_handle::impl& app) {
  return std::this_thread::get_id() == app.ui_thread;
}

app_handle clone_app_handle(const app_handle& app) { return app; }
const app_runtime& runtime_of(const app_handle& app) { return app.state().runtime; }

status send_to_event_loop(const app_handle& app, std::function<void()> task) {
  auto& state = app.state();
  if (status queued = state.tasks->post(std::move(task)); !queued) return queued;
  state.native->wake();
  return {};
}

status run_on_main_thread(const app_handle& app, std::function<void()> task) {
  if (on_ui_thread(app.state())) {
    task();
    return {};
  }
  return send_to_event_loop(app, std::move(task));
}

void request_exit(const app_handle& app, int code) {
  if (!app.state().loop_running) end_process(code);
  (void)run_on_main_thread(app, [target = app, code] {
    auto& state = target.state();
    if (!state.exit_code) state.exit_code = code;
    // Nothing queued from now on would run: it is refused instead, so that
    // no caller waits for it.
    state.tasks->close("the event loop is quitting");
    state.native->quit_loop();
  });
}

void exit_process(const app_handle&, int code) { end_process(code); }

error run_app(app_builder builder, app_runtime runtime) {
  auto state = std::make_shared<app_handle::impl>();
  state->runtime = std::move(runtime);
  state->invoke_key = std::move(builder.state().invoke_key);
  state->plugins = std::move(builder.state().plugins);
  state->setup = std::move(builder.state().setup);
  state->window_event_handlers = std::move(builder.state().window_event_handlers);
  state->ui_thread = std::this_thread::get_id();
  app_handle app(state);

  // 1. The window system and its event loop on this thread.
  result<std::unique_ptr<native_app>> native = open_native_app(app);
  if (!native) return native.error();
  state->native = std::move(*native);

  // 2. The built-in command groups are the runtime's (app_runtime::command_groups).
  // 3. Facilities in registration order; a second launch ends in here.
  for (auto& facility : state->plugins)
    if (facility.setup) facility.setup(app);

  // 4. When the loop is ready: the page assets, then the setup hook once.
  (void)send_to_event_loop(app, [app] {
    auto& s = app.state();
    if (s.runtime.assets) s.runtime.assets->provider_setup();
    if (status done = s.setup(app); !done)
      fatal_error("Failed to setup app: error encountered during setup hook: " +
                  done.error().message);
    mark_shell_started();
  });

  // 5. The loop, until an exit request ends it.
  state->loop_running = true;
  state->native->run_loop();
  state->loop_running = false;

  // 6. What is still queued never runs: its callers are answered now. Then the
  // final exit event to the facilities, and the requested code.
  state->tasks->close("the event loop has ended");
  state->tasks->drop_waiting();
  for (auto& facility : state->plugins)
    if (facility.on_exit) facility.on_exit(app);
  end_process(state->exit_code.value_or(0));
}

}  // namespace vandrel::platform
