// The window shell's application and event loop on GTK 3. Stands in for the
// Windows UI thread and its message loop: the GTK main loop runs on the
// process's main thread; requests from other threads are queued to it in order
// through the default main context.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/callback_guard.h"
#include "platform/fatal.h"
#include "platform/linux/gui/app_state.h"
#include "platform/random.h"
#include "platform/text.h"

namespace vandrel::platform {
namespace {

std::string draw_invoke_key() {
  result<std::string> bytes = random_bytes(16);
  if (!bytes) fatal_error("the system random source failed: " + bytes.error().message);
  return z85_encode(*bytes);
}

struct queued_task {
  std::function<void()> task;
};

gboolean run_queued(gpointer raw) {
  guarded("a queued task", static_cast<queued_task*>(raw)->task);
  return G_SOURCE_REMOVE;
}

void release_queued(gpointer raw) { delete static_cast<queued_task*>(raw); }

}  // namespace

bool on_ui_thread(const app_handle::impl& app) {
  return std::this_thread::get_id() == app.ui_thread;
}

app_builder::app_builder(std::unique_ptr<impl> state) : state_(std::move(state)) {}
app_builder::app_builder(app_builder&&) noexcept = default;
app_builder& app_builder::operator=(app_builder&&) noexcept = default;
app_builder::~app_builder() = default;

app_builder new_app_builder() {
  auto state = std::make_unique<app_builder::impl>();
  state->invoke_key = draw_invoke_key();
  state->setup = [](const app_handle&) -> status { return {}; };
  return app_builder(std::move(state));
}

const std::string& invoke_key(const app_builder& builder) { return builder.state().invoke_key; }
void register_plugin(app_builder& builder, plugin facility) {
  builder.state().plugins.push_back(std::move(facility));
}
void set_setup_hook(app_builder& builder, setup_hook hook) {
  builder.state().setup = std::move(hook);
}
void add_window_event_handler(app_builder& builder, window_event_handler handler) {
  builder.state().window_event_handlers.push_back(std::move(handler));
}

app_handle clone_app_handle(const app_handle& app) { return app; }
const app_runtime& runtime_of(const app_handle& app) { return app.state().runtime; }

status send_to_event_loop(const app_handle& app, std::function<void()> task) {
  auto& state = app.state();
  if (state.loop_ended) return fail("the event loop has ended");
  // An idle source of its own, never g_main_context_invoke: that runs the task
  // at once when called on the UI thread. Sources of one priority are
  // dispatched in the order attached, which keeps the queue in order.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued, new queued_task{std::move(task)}, release_queued);
  g_source_attach(source, state.main_context);
  g_source_unref(source);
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
  auto& state = app.state();
  if (!state.loop_running) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  auto target = app;
  (void)run_on_main_thread(app, [target, code] {
    auto& s = target.state();
    if (!s.exit_code) s.exit_code = code;
    if (s.loop) g_main_loop_quit(s.loop);
  });
}

void exit_process(const app_handle&, int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

error run_app(app_builder builder, app_runtime runtime) {
  auto state = std::make_shared<app_handle::impl>();
  state->runtime = std::move(runtime);
  state->invoke_key = std::move(builder.state().invoke_key);
  state->plugins = std::move(builder.state().plugins);
  state->setup = std::move(builder.state().setup);
  state->window_event_handlers = std::move(builder.state().window_event_handlers);
  state->ui_thread = std::this_thread::get_id();

  // 1. The event loop on this thread. Window positions and the XEmbed tray
  // need X11, so a Wayland session is asked for its X11 backend.
  gdk_set_allowed_backends("x11");
  // WM_CLASS (name and class) is the application identifier, which is also the
  // desktop entry's name and StartupWMClass: docks group the window under it.
  g_set_prgname(state->runtime.app_identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return error{"cannot open the display (is DISPLAY set?)"};
  gdk_set_program_class(state->runtime.app_identifier.c_str());  // GTK's start sets its own
  state->main_context = g_main_context_default();
  state->loop = g_main_loop_new(state->main_context, FALSE);
  app_handle app(state);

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

  state->loop_running = true;
  g_main_loop_run(state->loop);
  state->loop_running = false;

  // 6. The final exit event to the facilities, then the requested code. Tasks
  // queued from now on would never run, so queuing fails from here.
  state->loop_ended = true;
  for (auto& facility : state->plugins)
    if (facility.on_exit) facility.on_exit(app);
  std::fflush(nullptr);
  std::_Exit(state->exit_code.value_or(0));
}

}  // namespace vandrel::platform
