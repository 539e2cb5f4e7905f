#include "integration/fake/fake_shell.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

#include "platform/page_call_dispatch.h"
#include "platform/shell_core.h"

namespace fake {

using namespace vandrel;
using namespace vandrel::platform;

// A function-local static: one world for the whole process, built on first use.
world& state() {
  static world instance;
  return instance;
}

namespace {

// The tray icon's record in the layer, kept there for the run.
const tray_icon::impl* tray_record = nullptr;

void record(std::string entry) {
  auto& w = state();
  std::lock_guard guard(w.lock);
  w.log.push_back(std::move(entry));
}

// The waiters are notified only after the guard is released.
void record_page(std::string entry) {
  auto& w = state();
  {
    std::lock_guard guard(w.lock);
    w.page_log.push_back(std::move(entry));
  }
  w.changed.notify_all();
}

// Dereferences the stored optional, so this needs open_native_app to have run since the last
// reset.
app_handle current_app() {
  std::lock_guard guard(state().lock);
  return *state().app;
}

std::optional<window_handle> window_of(const std::string& label) {
  return get_webview_window(current_app(), label);
}

// A native window backed by the window_record stored under its label in state().windows. Each
// request or query logs itself first, so a failing call still leaves its entry. It then fails with
// "name failed" when the record's fail flag is set.
class fake_window final : public native_window {
 public:
  explicit fake_window(window_handle::impl& owner) : owner_(&owner) {}

  status show() override {
    return request("show", [](window_record& r) { r.visible = true; });
  }
  status hide() override {
    // Hiding also drops focus, so is_focused answers false afterwards.
    return request("hide", [](window_record& r) {
      r.visible = false;
      r.focused = false;
    });
  }
  status unminimize() override {
    return request("unminimize", [](window_record& r) { r.minimized = false; });
  }
  status focus() override {
    return request("focus", [](window_record& r) { r.focused = true; });
  }
  status maximize() override {
    return request("maximize", [](window_record& r) { r.maximized = true; });
  }
  // Logged as "close", not "destroy". The window is marked destroyed and handed to the layer only
  // on success, so a failed close leaves it in place.
  status destroy() override {
    if (status done = request("close", [](window_record&) {}); !done) return done;
    destroyed();
    return {};
  }
  status set_decorations(bool decorated) override {
    return request("set_decorations", [=](window_record& r) { r.decorated = decorated; });
  }
  status set_outer_position(physical_position position) override {
    return request("set_outer_position", [=](window_record& r) { r.outer = position; });
  }
  status set_inner_size(physical_size size) override {
    return request("set_inner_size", [=](window_record& r) { r.inner = size; });
  }
  status set_fullscreen(bool fullscreen) override {
    return request("set_fullscreen", [=](window_record& r) { r.fullscreen = fullscreen; });
  }
  // Created visible or not, the record says so from the start.
  void show_created() override {}

  result<bool> is_visible() override {
    return query<bool>("is_visible", [](const window_record& r) { return r.visible; });
  }
  result<bool> is_minimized() override {
    return query<bool>("is_minimized", [](const window_record& r) { return r.minimized; });
  }
  result<bool> is_maximized() override {
    return query<bool>("is_maximized", [](const window_record& r) { return r.maximized; });
  }
  result<bool> is_decorated() override {
    return query<bool>("is_decorated", [](const window_record& r) { return r.decorated; });
  }
  result<bool> is_fullscreen() override {
    return query<bool>("is_fullscreen", [](const window_record& r) { return r.fullscreen; });
  }
  result<bool> is_focused() override {
    return query<bool>("is_focused", [](const window_record& r) { return r.focused; });
  }
  result<bool> is_resizable() override {
    return query<bool>("is_resizable", [](const window_record& r) { return r.settings.resizable; });
  }
  result<physical_size> inner_size() override {
    return query<physical_size>("inner_size", [](const window_record& r) { return r.inner; });
  }
  result<physical_size> outer_size() override {
    // Reports the inner size, and inner_position below reports the outer position, so inner and
    // outer values always agree here.
    return query<physical_size>("outer_size", [](const window_record& r) { return r.inner; });
  }
  result<physical_position> inner_position() override {
    return query<physical_position>("inner_position",
                                    [](const window_record& r) { return r.outer; });
  }
  result<physical_position> outer_position() override {
    return query<physical_position>("outer_position",
                                    [](const window_record& r) { return r.outer; });
  }
  result<double> scale_factor() override {
    return query<double>("scale_factor", [](const window_record&) { return 1.0; });
  }
  result<std::string> title() override {
    return query<std::string>("title", [](const window_record& r) { return r.settings.title; });
  }
  // Neither logged nor fail-able: the same single 1600×1000 monitor at the origin, scale 1.0, that
  // fake_app reports.
  std::optional<monitor> current_monitor() override { return monitor{{0, 0}, {1600, 1000}, 1.0}; }

  // The window system has destroyed the window.
  void destroyed() {
    state().windows[owner_->label].destroyed = true;
    // Rebuilds a handle from the layer's own record so the layer can drop the window. From then
    // on, label lookups find no window.
    window_destroyed(window_handle(owner_->shared_from_this()));
  }

 private:
  window_record& own_record() { return state().windows[owner_->label]; }

  // The change is applied only after the fail check, so a failed request leaves the record
  // untouched.
  status request(const char* name, const std::function<void(window_record&)>& change) {
    record(std::string(name) + ":" + owner_->label);
    window_record& found = own_record();
    if (found.fail_requests) return fail(std::string(name) + " failed");
    change(found);
    return {};
  }

  // T is named at each call, because a lambda argument cannot deduce the std::function's return
  // type.
  template <class T>
  result<T> query(const char* name, const std::function<T(const window_record&)>& read) {
    record(std::string(name) + ":" + owner_->label);
    const window_record& found = own_record();
    if (found.fail_queries) return fail(std::string(name) + " failed");
    return read(found);
  }

  window_handle::impl* owner_;  // the layer's record of this window, which outlives it
};

// Page loads log as "navigate:label:address" and scripts as "script:label:script"; neither ever
// fails.
class fake_webview final : public native_webview {
 public:
  explicit fake_webview(std::string label) : label_(std::move(label)) {}

  status load(const std::string& address) override {
    record_page("navigate:" + label_ + ":" + address);
    return {};
  }
  status run_script(const std::string& script) override {
    record_page("script:" + label_ + ":" + script);
    return {};
  }

 private:
  std::string label_;
};

// An empty native object, handed back for menu items, menus and tray icons.
struct fake_object final : native_object {};

class fake_app final : public native_app {
 public:
  // wait_for_page_log waits for wakes to become positive, so this counter is what makes it run the
  // queued tasks.
  void wake() override {
    {
      std::lock_guard guard(state().lock);
      ++state().wakes;
    }
    state().changed.notify_all();
  }

  // There is no real loop. The tasks queued so far run once, then run_finished unwinds out of the
  // run to the test, which catches it. Later tasks run through run_queued.
  void run_loop() override {
    record("run_loop");
    run_queued();
    throw run_finished{};
  }

  void quit_loop() override {
    // current_app takes the world's lock itself, so the code is read before the guard is taken. If
    // no exit code was set, -1 is logged.
    const int code = current_app().state().exit_code.value_or(-1);
    std::lock_guard guard(state().lock);
    state().exit_requests.push_back(code);
  }

  std::vector<monitor> monitors() override { return {monitor{{0, 0}, {1600, 1000}, 1.0}}; }
  std::optional<monitor> primary_monitor() override { return monitor{{0, 0}, {1600, 1000}, 1.0}; }

  // The entry is logged before the failure check. With fail_window_creation set, the error text
  // "webview creation failed" goes back to the caller.
  result<native_window_parts> create_window(const window_handle& window,
                                            const webview_window_settings& settings) override {
    record("create_webview_window:" + settings.label);
    if (state().fail_window_creation) return fail("webview creation failed");
    window_record created;
    // Visibility comes from the settings, so a window created hidden answers is_visible with
    // false.
    created.visible = settings.visible;
    created.settings = settings;
    state().windows[settings.label] = std::move(created);
    // The start page's document commits later, on the loop, as a browser's does.
    (void)send_to_event_loop(window.state().app, [window] { document_committed(window); });
    // fake_window keeps a pointer to window.state(), the layer's record of this window.
    return native_window_parts{std::make_unique<fake_window>(window.state()),
                               std::make_unique<fake_webview>(settings.label)};
  }

  result<std::unique_ptr<native_object>> create_menu_item(menu_item::impl& item) override {
    // The suffixes mark the item's flags. An item "x" that is disabled and has an accelerator logs
    // "new_menu_item:x:disabled:accel".
    record("new_menu_item:" + item.id + (item.enabled ? "" : ":disabled") +
           (item.accelerator ? ":accel" : ""));
    state().menu_items.emplace_back(item.id, item.text);
    return std::make_unique<fake_object>();
  }

  result<std::unique_ptr<native_object>> create_menu(menu::impl& popup) override {
    std::string entry = "new_menu";
    // Item ids are joined in menu order, e.g. "new_menu:a:b".
    for (const menu_item& item : popup.items) entry += ":" + item.state().id;
    record(entry);
    return std::make_unique<fake_object>();
  }

  result<std::unique_ptr<native_object>> create_tray_icon(tray_icon::impl& tray) override {
    record("build_tray_icon:" + tray.attributes.id);
    if (state().fail_tray_icon) return fail("tray icon failed");
    state().tray = tray.attributes;
    // tray_record is set only on success. click_tray needs it, so it works only after a tray icon
    // was built since the last reset.
    tray_record = &tray;
    return std::make_unique<fake_object>();
  }
};

fake_window& native_of(const window_handle& window) {
  // The static_cast holds only because create_window gives every window a fake_window.
  return static_cast<fake_window&>(*window.state().window);
}

}  // namespace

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
  w.invoke_key.clear();
  w.wakes = 0;
  // Per-window fail flags go with the cleared windows; only the two creation flags are world-wide.
  w.fail_window_creation = w.fail_tray_icon = false;
  tray_record = nullptr;
}

// The handle is copied and wakes zeroed under the lock. The tasks then run without the lock, since
// they call record and other locking helpers.
void run_queued() {
  std::optional<app_handle> app;
  {
    std::lock_guard guard(state().lock);
    app = state().app;
    state().wakes = 0;
  }
  if (!app) return;
  // Runs tasks until run_next reports nothing to run. With no app yet, the function returns before
  // this loop.
  while (app->state().tasks->run_next()) {
  }
}

// Alternates running queued tasks with waiting for a wake until page_log holds count entries or
// the deadline passes. It returns whatever has arrived by then, which may be fewer entries than
// asked for.
std::vector<std::string> wait_for_page_log(std::size_t count, int timeout_ms) {
  auto& w = state();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    run_queued();
    std::unique_lock guard(w.lock);
    if (w.page_log.size() >= count) return w.page_log;
    // wait_until with a predicate returns false only at the deadline with wakes still zero. Each
    // wake leads to one more round of run_queued and a fresh size check.
    if (!w.changed.wait_until(guard, until, [&] { return w.wakes > 0; })) return w.page_log;
  }
}

// Names come back in the order the app holds its plugins.
std::vector<std::string> plugin_names() {
  std::vector<std::string> names;
  for (const plugin& facility : current_app().state().plugins) names.push_back(facility.name);
  return names;
}

std::size_t window_event_handler_count() {
  return current_app().state().window_event_handlers.size();
}

void click_tray(tray_icon_event::mouse_button button, tray_icon_event::button_state pressed,
                tray_icon_event::kind kind) {
  tray_icon_event event;
  event.type = kind;
  event.id = tray_record->attributes.id;
  event.button = button;
  event.state = pressed;
  deliver_icon_event(*tray_record, event);
}

void choose_menu(const std::string& id) { deliver_menu_event(current_app(), id); }

// Answers false for an unknown label or when a handler prevented the close. Otherwise the window
// is destroyed, unless it is already dead.
bool request_close(const std::string& label) {
  auto window = window_of(label);
  if (!window) return false;
  window_event event;
  event.type = window_event::kind::close_requested;
  if (deliver_window_event(*window, event).close_prevented) return false;
  // Nobody kept it: the window system destroys it.
  if (window->state().alive) native_of(*window).destroyed();
  return true;
}

void destroy_window(const std::string& label) {
  // An unknown label is ignored.
  if (auto window = window_of(label)) native_of(*window).destroyed();
}

// An address that does not parse, or a window that does not exist, counts as allowed. Only a live
// window's own rule can refuse a navigation.
bool navigate(const std::string& label, const std::string& address) {
  auto parsed = parse_url(address);
  if (!parsed) return true;
  auto window = window_of(label);
  return !window || allow_navigation(*window, *parsed);
}

std::optional<result<std::string>> page_call(const std::string& label, const std::string& command,
                                             const std::string& args_json, bool local_page,
                                             std::optional<std::string> key) {
  auto window = window_of(label);
  // An unknown label answers with an error result rather than an empty optional.
  if (!window) return fail("no window " + label);
  // args_json must be valid JSON, since parse throws on anything else. The key defaults to the
  // run's invoke key.
  const nlohmann::json message = {{"key", key.value_or(state().invoke_key)},
                                  {"cmd", command},
                                  {"args", nlohmann::json::parse(args_json)}};
  // A local page is addressed under local_origin(). Any other call appears to come from the remote
  // workspace page.
  const std::string page = local_page ? std::string(local_origin()) + "/loading.html"
                                      : "https://tessary.qorvan.example/vandrel/";
  // An empty optional from answer_page_call is what the tests read as a dropped call.
  return answer_page_call(*window, message.dump(),
                          page_call_origin{local_page, page, label, label});
}

}  // namespace fake

namespace vandrel::platform {

std::string_view local_origin() { return "fake-app://localhost"; }

// This is the first native step of a run, so its entry heads the log. It stores the app, runtime
// and invoke key for the helpers and the tests, and it never fails.
result<std::unique_ptr<native_app>> open_native_app(const app_handle& app) {
  fake::record("open_native_app");
  {
    std::lock_guard guard(fake::state().lock);
    fake::state().app = app;
    fake::state().runtime = app.state().runtime;
    fake::state().invoke_key = app.state().invoke_key;
  }
  return std::make_unique<fake::fake_app>();
}

}  // namespace vandrel::platform
