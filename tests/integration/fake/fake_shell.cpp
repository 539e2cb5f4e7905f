#include "integration/fake/fake_shell.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/fatal.h"

namespace vandrel::platform {

struct app_builder::impl {
  std::string key;
  std::vector<plugin> plugins;
  setup_hook setup;
  std::vector<window_event_handler> handlers;
};

struct app_handle::impl {
  std::vector<plugin> plugins;
  std::vector<window_event_handler> handlers;
  std::thread::id ui_thread;
};

struct window_handle::impl {
  std::string label;
  app_handle app;
};

struct menu_item::impl {
  std::string id;
};
struct menu::impl {
  std::vector<std::string> ids;
};
struct tray_icon::impl {};

}  // namespace vandrel::platform

namespace fake {

using namespace vandrel;
using namespace vandrel::platform;

world& state() {
  static world instance;
  return instance;
}

void reset() {
  auto& w = state();
  std::lock_guard guard(w.lock);
  w.log.clear();
  w.page_log.clear();
  w.windows.clear();
  w.tray.reset();
  w.menu_items.clear();
  w.exit_requests.clear();
  w.runtime.reset();
  w.app.reset();
  w.queued.clear();
  w.fail_window_creation = w.fail_menu_item = w.fail_tray_icon = false;
}

namespace {

void record(std::string entry) {
  auto& w = state();
  std::lock_guard guard(w.lock);
  w.log.push_back(std::move(entry));
}

void record_page(std::string entry) {
  auto& w = state();
  {
    std::lock_guard guard(w.lock);
    w.page_log.push_back(std::move(entry));
  }
  w.changed.notify_all();
}

window_record* find(const window_handle& window) {
  auto& w = state();
  auto it = w.windows.find(window.state().label);
  if (it == w.windows.end() || it->second.destroyed) return nullptr;
  return &it->second;
}

status request(const window_handle& window, const char* name,
               const std::function<void(window_record&)>& change) {
  record(std::string(name) + ":" + window.state().label);
  window_record* found = find(window);
  if (found == nullptr) return fail("the window is gone");
  if (found->fail_requests) return fail(std::string(name) + " failed");
  change(*found);
  return {};
}

template <class T>
result<T> query(const window_handle& window, const char* name,
                const std::function<T(const window_record&)>& read) {
  record(std::string(name) + ":" + window.state().label);
  window_record* found = find(window);
  if (found == nullptr) return fail("the window is gone");
  if (found->fail_queries) return fail(std::string(name) + " failed");
  return read(*found);
}

void deliver(const window_handle& window, window_event& event) {
  const app_handle& app = *state().app;
  for (auto& handler : app.state().handlers) handler(window, event);
  for (auto& facility : app.state().plugins)
    if (facility.on_window_event) facility.on_window_event(window, event);
}

}  // namespace

std::vector<std::string> wait_for_page_log(std::size_t count, int timeout_ms) {
  auto& w = state();
  std::unique_lock guard(w.lock);
  w.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                     [&] { return w.page_log.size() >= count; });
  return w.page_log;
}

void click_tray(tray_icon_event::mouse_button button, tray_icon_event::button_state pressed,
                tray_icon_event::kind kind) {
  tray_icon_event event;
  event.type = kind;
  event.id = state().tray->id;
  event.button = button;
  event.state = pressed;
  state().tray->on_icon_event(*state().app, event);
}

void choose_menu(const std::string& id) { state().tray->on_menu_event(*state().app, {id}); }

bool request_close(const std::string& label) {
  auto window = get_webview_window(*state().app, label);
  if (!window) return false;
  window_event event;
  event.type = window_event::kind::close_requested;
  deliver(*window, event);
  if (event.close_prevented) return false;
  state().windows[label].destroyed = true;
  return true;
}

bool navigate(const std::string& label, const std::string& address) {
  auto parsed = parse_url(address);
  if (!parsed) return true;
  return state().windows.at(label).settings.on_navigation(*parsed);
}

void run_queued() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard guard(state().lock);
    tasks.swap(state().queued);
  }
  for (auto& task : tasks) task();
}

}  // namespace fake

namespace vandrel::platform {

using fake::record;
using fake::state;

app_builder::app_builder(std::unique_ptr<impl> s) : state_(std::move(s)) {}
app_builder::app_builder(app_builder&&) noexcept = default;
app_builder& app_builder::operator=(app_builder&&) noexcept = default;
app_builder::~app_builder() = default;

app_builder new_app_builder() {
  record("new_app_builder");
  auto s = std::make_unique<app_builder::impl>();
  s->key = "fake-invoke-key-0000";
  s->setup = [](const app_handle&) -> status { return {}; };
  return app_builder(std::move(s));
}
const std::string& invoke_key(const app_builder& builder) { return builder.state().key; }
void register_plugin(app_builder& builder, plugin facility) {
  record("register_plugin:" + facility.name);
  builder.state().plugins.push_back(std::move(facility));
}
void set_setup_hook(app_builder& builder, setup_hook hook) {
  record("set_setup_hook");
  builder.state().setup = std::move(hook);
}
void add_window_event_handler(app_builder& builder, window_event_handler handler) {
  record("add_window_event_handler");
  builder.state().handlers.push_back(std::move(handler));
}

error run_app(app_builder builder, app_runtime runtime) {
  record("run_app");
  auto s = std::make_shared<app_handle::impl>();
  s->plugins = std::move(builder.state().plugins);
  s->handlers = std::move(builder.state().handlers);
  s->ui_thread = std::this_thread::get_id();
  state().runtime = std::move(runtime);
  state().invoke_key = builder.state().key;
  app_handle app(s);
  state().app = app;
  for (auto& facility : s->plugins) {
    record("plugin_setup:" + facility.name);
    if (facility.setup) facility.setup(app);
  }
  record("setup_hook");
  if (status done = builder.state().setup(app); !done)
    fatal_error("Failed to setup app: error encountered during setup hook: " +
                done.error().message);
  throw fake::run_finished{};
}

app_handle clone_app_handle(const app_handle& app) { return app; }
const app_runtime& runtime_of(const app_handle&) { return *state().runtime; }

void request_exit(const app_handle&, int code) {
  record("request_exit:" + std::to_string(code));
  std::lock_guard guard(state().lock);
  state().exit_requests.push_back(code);
}

status send_to_event_loop(const app_handle&, std::function<void()> task) {
  std::lock_guard guard(state().lock);
  state().queued.push_back(std::move(task));
  return {};
}

status run_on_main_thread(const app_handle& app, std::function<void()> task) {
  if (std::this_thread::get_id() == app.state().ui_thread) {
    task();
    return {};
  }
  return send_to_event_loop(app, std::move(task));
}

void exit_process(const app_handle&, int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void prevent_close(window_event& event) { event.close_prevented = true; }

std::string_view local_origin() { return "fake-app://localhost"; }

result<window_handle> create_webview_window(const app_handle& app,
                                            webview_window_settings settings) {
  record("create_webview_window:" + settings.label);
  if (state().fail_window_creation) return fail("webview creation failed");
  if (state().windows.contains(settings.label)) return fail("a window with that label exists");
  fake::window_record window;
  window.visible = settings.visible;
  window.settings = std::move(settings);
  const std::string label = window.settings.label;
  state().windows[label] = std::move(window);
  window_handle handle(std::make_shared<window_handle::impl>(window_handle::impl{label, app}));
  for (auto& facility : app.state().plugins)
    if (facility.on_window_created) facility.on_window_created(app, handle);
  return handle;
}

std::optional<window_handle> get_webview_window(const app_handle& app, std::string_view label) {
  auto it = state().windows.find(std::string(label));
  if (it == state().windows.end() || it->second.destroyed) return std::nullopt;
  return window_handle(std::make_shared<window_handle::impl>(window_handle::impl{it->first, app}));
}

std::vector<window_handle> all_windows(const app_handle& app) {
  std::vector<window_handle> out;
  for (auto& [label, window] : state().windows)
    if (!window.destroyed)
      out.emplace_back(std::make_shared<window_handle::impl>(window_handle::impl{label, app}));
  return out;
}

std::vector<monitor> available_monitors(const app_handle&) {
  return {monitor{{0, 0}, {1600, 1000}, 1.0}};
}

const std::string& window_label(const window_handle& window) { return window.state().label; }
app_handle window_app(const window_handle& window) { return window.state().app; }

status show_window(const window_handle& w) {
  return fake::request(w, "show", [](auto& r) { r.visible = true; });
}
status hide_window(const window_handle& w) {
  return fake::request(w, "hide", [](auto& r) {
    r.visible = false;
    r.focused = false;
  });
}
status unminimize_window(const window_handle& w) {
  return fake::request(w, "unminimize", [](auto& r) { r.minimized = false; });
}
status focus_window(const window_handle& w) {
  return fake::request(w, "focus", [](auto& r) { r.focused = true; });
}
status maximize_window(const window_handle& w) {
  return fake::request(w, "maximize", [](auto& r) { r.maximized = true; });
}
status close_window(const window_handle& w) {
  return fake::request(w, "close", [](auto& r) { r.destroyed = true; });
}
result<bool> is_window_visible(const window_handle& w) {
  return fake::query<bool>(w, "is_visible", [](auto& r) { return r.visible; });
}
result<bool> is_window_minimized(const window_handle& w) {
  return fake::query<bool>(w, "is_minimized", [](auto& r) { return r.minimized; });
}
result<bool> is_window_maximized(const window_handle& w) {
  return fake::query<bool>(w, "is_maximized", [](auto& r) { return r.maximized; });
}
result<bool> is_window_decorated(const window_handle& w) {
  return fake::query<bool>(w, "is_decorated", [](auto& r) { return r.decorated; });
}
result<bool> is_window_fullscreen(const window_handle& w) {
  return fake::query<bool>(w, "is_fullscreen", [](auto& r) { return r.fullscreen; });
}
result<bool> is_window_focused(const window_handle& w) {
  return fake::query<bool>(w, "is_focused", [](auto& r) { return r.focused; });
}
result<physical_size> inner_size(const window_handle& w) {
  return fake::query<physical_size>(w, "inner_size", [](auto& r) { return r.inner; });
}
result<physical_size> outer_size(const window_handle& w) {
  return fake::query<physical_size>(w, "outer_size", [](auto& r) { return r.inner; });
}
result<physical_position> outer_position(const window_handle& w) {
  return fake::query<physical_position>(w, "outer_position", [](auto& r) { return r.outer; });
}
result<physical_position> inner_position(const window_handle& w) {
  return fake::query<physical_position>(w, "inner_position", [](auto& r) { return r.outer; });
}
result<double> scale_factor(const window_handle& w) {
  return fake::query<double>(w, "scale_factor", [](auto&) { return 1.0; });
}
result<std::string> window_title(const window_handle& w) {
  return fake::query<std::string>(w, "title", [](auto& r) { return r.settings.title; });
}
status set_decorations(const window_handle& w, bool decorated) {
  return fake::request(w, "set_decorations", [=](auto& r) { r.decorated = decorated; });
}
status set_outer_position(const window_handle& w, physical_position position) {
  return fake::request(w, "set_outer_position", [=](auto& r) { r.outer = position; });
}
status set_inner_size(const window_handle& w, physical_size size) {
  return fake::request(w, "set_inner_size", [=](auto& r) { r.inner = size; });
}
status set_fullscreen(const window_handle& w, bool fullscreen) {
  return fake::request(w, "set_fullscreen", [=](auto& r) { r.fullscreen = fullscreen; });
}

status evaluate_script(const window_handle& window, std::string script) {
  fake::record_page("script:" + window.state().label + ":" + script);
  return {};
}
status navigate_webview(const window_handle& window, const url& target) {
  fake::record_page("navigate:" + window.state().label + ":" + target.href);
  return {};
}

result<menu_item> new_menu_item(const app_handle&, std::string id, std::string text, bool enabled,
                                std::optional<std::string> accelerator) {
  record("new_menu_item:" + id + (enabled ? "" : ":disabled") + (accelerator ? ":accel" : ""));
  if (state().fail_menu_item) return fail("menu item failed");
  state().menu_items.emplace_back(id, text);
  return menu_item(std::make_shared<menu_item::impl>(menu_item::impl{id}));
}

result<menu> new_menu(const app_handle&, const std::vector<menu_item>& items) {
  std::string entry = "new_menu";
  auto m = std::make_shared<menu::impl>();
  for (auto& item : items) {
    entry += ":" + item.state().id;
    m->ids.push_back(item.state().id);
  }
  record(entry);
  return menu(m);
}

result<tray_icon> build_tray_icon(const app_handle&, tray_icon_attributes attributes) {
  record("build_tray_icon:" + attributes.id);
  if (state().fail_tray_icon) return fail("tray icon failed");
  state().tray = std::move(attributes);
  return tray_icon(std::make_shared<tray_icon::impl>());
}

}  // namespace vandrel::platform
