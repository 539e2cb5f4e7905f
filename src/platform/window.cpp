// The window half of the window shell that every backend shares: the window
// registry by label, requests and queries carried to the UI thread and to the
// window's natives, the order of event delivery, and the scripts held until
// the first document of a window has committed.
#include <utility>

#include "platform/shell_core.h"

namespace vandrel::platform {
namespace {

using window_state = window_handle::impl;

// The one error every request and query gives for a window that has ended.
error gone() { return error{"the window is gone"}; }

// A window counts as usable only while it is marked alive and both its native window and webview
// are attached.
bool usable(const window_state& state) { return state.alive && state.window && state.webview; }

// A request carried out on the UI thread against a live window; from another
// thread it is queued and success returned.
template <class Work>
status window_request(const window_handle& window, Work work) {
  // Checked first on the calling thread so a dead window fails at once. It is checked again inside
  // the task, because the window may end before the task runs.
  if (!window.state().alive) return std::unexpected(gone());
  return tell_ui(window.state().app, [window, work = std::move(work)]() mutable -> status {
    window_state& state = window.state();
    if (!usable(state)) return std::unexpected(gone());
    return work(state);
  });
}

// A query answered on the UI thread; other threads wait for the answer.
template <class Work>
auto window_query(const window_handle& window, Work work)
    -> std::invoke_result_t<Work&, window_state&> {
  using answer_type = std::invoke_result_t<Work&, window_state&>;
  // Same two-step check as window_request; the answer of a gone window is the error in the query's
  // own result type.
  if (!window.state().alive) return std::unexpected(gone());
  return ask_ui(window.state().app, [window, work = std::move(work)]() mutable -> answer_type {
    window_state& state = window.state();
    if (!usable(state)) return std::unexpected(gone());
    return work(state);
  });
}

result<window_handle> create_on_ui(const app_handle& app, webview_window_settings settings) {
  auto& shell = app.state();
  // An empty label and a label already registered are refused before any native object is made.
  if (settings.label.empty()) return fail("a window label must not be empty");
  if (shell.windows.contains(settings.label))
    return fail("a window with the label \"" + settings.label + "\" already exists");

  auto state = std::make_shared<window_state>(app, settings.label);
  state->on_navigation = settings.on_navigation;
  window_handle window(state);
  // The handle passed to the backend already points at the state, so the backend can keep it for
  // later events.
  result<native_window_parts> parts = shell.native->create_window(window, settings);
  if (!parts) {
    // Marked dead so any handle the backend kept fails its requests; the state was never
    // registered.
    state->alive = false;
    return std::unexpected(parts.error());
  }
  state->window = std::move(parts->window);
  state->webview = std::move(parts->webview);
  // Registered only after both natives exist, so the registry holds no half-built window.
  shell.windows.emplace(state->label, window);

  // The hooks run before the window is shown: a window system that shows it
  // at once then shows it where they put it.
  for (const plugin& facility : shell.plugins)
    if (facility.on_window_created) facility.on_window_created(app, window);
  // usable() is checked again because a plugin hook may have ended the window.
  if (settings.visible && usable(*state)) state->window->show_created();
  return window;
}

}  // namespace

// Application handlers run before plugin hooks, all on the same event. A handler's prevent_close
// therefore shows in the returned copy, which close_window reads.
window_event deliver_window_event(const window_handle& window, window_event event) {
  auto& shell = window.state().app.state();
  for (const auto& handler : shell.window_event_handlers) handler(window, event);
  for (const plugin& facility : shell.plugins)
    if (facility.on_window_event) facility.on_window_event(window, event);
  return event;
}

void window_destroyed(const window_handle& window) {
  window_state& state = window.state();
  // A second report of the same window's end does nothing.
  if (!state.alive) return;
  state.alive = false;
  // Held scripts are dropped so they never run against a dead window.
  state.held_scripts.clear();
  // guarded() keeps a throwing handler from stopping the removal from the registry below.
  guarded("a destroyed window", [&] {
    window_event destroyed;
    destroyed.type = window_event::kind::destroyed;
    (void)deliver_window_event(window, destroyed);
  });
  auto& windows = state.app.state().windows;
  // Only this window's own entry is erased, never another state registered under the same label.
  if (auto found = windows.find(state.label);
      found != windows.end() && &found->second.state() == &state)
    windows.erase(found);
}

bool allow_navigation(const window_handle& window, const url& target) {
  navigation_hook hook = window.state().on_navigation;  // a copy: the hook may end the window
  // With no hook every navigation is allowed.
  return !hook || hook(target);
}

void document_committed(const window_handle& window) {
  window_state& state = window.state();
  // Only the first committed document releases the held scripts; later ones do nothing here.
  if (state.committed) return;
  state.committed = true;
  // The held list is emptied before any script runs, and each script is checked with usable()
  // first. Scripts go in the order they were held, so two held before the commit run in the order
  // they were asked for.
  const std::vector<std::string> held = std::exchange(state.held_scripts, {});
  for (const std::string& script : held)
    if (usable(state)) (void)state.webview->run_script(script);
}

void prevent_close(window_event& event) { event.close_prevented = true; }

result<window_handle> create_webview_window(const app_handle& app,
                                            webview_window_settings settings) {
  // Creation always goes through ask_ui, so only the UI thread touches the registry and the
  // natives.
  return ask_ui(app, [app, settings = std::move(settings)]() mutable {
    return create_on_ui(app, std::move(settings));
  });
}

std::optional<window_handle> get_webview_window(const app_handle& app, std::string_view label) {
  auto answer =
      ask_ui(app, [app, wanted = std::string(label)]() -> result<std::optional<window_handle>> {
        auto& windows = app.state().windows;
        if (auto found = windows.find(wanted); found != windows.end()) return found->second;
        return std::optional<window_handle>{};
      });
  // A failed ask, for example when the loop has ended, is reported as no window.
  return answer ? *answer : std::nullopt;
}

std::vector<window_handle> all_windows(const app_handle& app) {
  auto answer = ask_ui(app, [app]() -> result<std::vector<window_handle>> {
    std::vector<window_handle> found;
    for (const auto& [label, window] : app.state().windows) found.push_back(window);
    return found;
  });
  // A failed ask gives an empty list, as do available_monitors and primary_monitor below with
  // their own empty answers.
  return answer ? *answer : std::vector<window_handle>{};
}

std::vector<monitor> available_monitors(const app_handle& app) {
  auto answer = ask_ui(
      app, [app]() -> result<std::vector<monitor>> { return app.state().native->monitors(); });
  return answer ? *answer : std::vector<monitor>{};
}

std::optional<monitor> primary_monitor(const app_handle& app) {
  auto answer = ask_ui(app, [app]() -> result<std::optional<monitor>> {
    return app.state().native->primary_monitor();
  });
  return answer ? *answer : std::nullopt;
}

std::optional<monitor> current_monitor(const window_handle& window) {
  auto answer = window_query(window, [](window_state& state) -> result<std::optional<monitor>> {
    return state.window->current_monitor();
  });
  // A gone window or a failed ask gives nothing, the same as a window system that does not say.
  return answer ? *answer : std::nullopt;
}

// Read directly on the calling thread, not through the UI thread.
const std::string& window_label(const window_handle& window) { return window.state().label; }
app_handle window_app(const window_handle& window) { return window.state().app; }

status show_window(const window_handle& window) {
  return window_request(window, [](window_state& state) { return state.window->show(); });
}
status hide_window(const window_handle& window) {
  return window_request(window, [](window_state& state) { return state.window->hide(); });
}
status unminimize_window(const window_handle& window) {
  return window_request(window, [](window_state& state) { return state.window->unminimize(); });
}
status focus_window(const window_handle& window) {
  return window_request(window, [](window_state& state) { return state.window->focus(); });
}
status maximize_window(const window_handle& window) {
  return window_request(window, [](window_state& state) { return state.window->maximize(); });
}

status close_window(const window_handle& window) {
  // close_requested goes through every handler first. If one prevents it, or the window stops
  // being usable meanwhile, the request succeeds without destroying anything.
  return window_request(window, [window](window_state& state) -> status {
    window_event request;
    request.type = window_event::kind::close_requested;
    if (deliver_window_event(window, request).close_prevented || !usable(state)) return {};
    return state.window->destroy();
  });
}

result<bool> is_window_visible(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_visible(); });
}
result<bool> is_window_minimized(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_minimized(); });
}
result<bool> is_window_maximized(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_maximized(); });
}
result<bool> is_window_decorated(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_decorated(); });
}
result<bool> is_window_fullscreen(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_fullscreen(); });
}
result<bool> is_window_focused(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_focused(); });
}
result<bool> is_window_resizable(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->is_resizable(); });
}

result<physical_size> inner_size(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->inner_size(); });
}
result<physical_size> outer_size(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->outer_size(); });
}
result<physical_position> outer_position(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->outer_position(); });
}
result<physical_position> inner_position(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->inner_position(); });
}
result<double> scale_factor(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->scale_factor(); });
}
result<std::string> window_title(const window_handle& window) {
  return window_query(window, [](window_state& state) { return state.window->title(); });
}

status set_decorations(const window_handle& window, bool decorated) {
  // The argument is captured by value so a queued task does not depend on the caller's variables.
  return window_request(window, [decorated](window_state& state) {
    return state.window->set_decorations(decorated);
  });
}
status set_outer_position(const window_handle& window, physical_position position) {
  return window_request(window, [position](window_state& state) {
    return state.window->set_outer_position(position);
  });
}
status set_inner_size(const window_handle& window, physical_size size) {
  return window_request(window,
                        [size](window_state& state) { return state.window->set_inner_size(size); });
}
status set_fullscreen(const window_handle& window, bool fullscreen) {
  return window_request(window, [fullscreen](window_state& state) {
    return state.window->set_fullscreen(fullscreen);
  });
}

status evaluate_script(const window_handle& window, std::string script) {
  return window_request(window, [script = std::move(script)](window_state& state) -> status {
    // Before the first committed document, scripts are held and run in order by
    // document_committed; afterwards they go straight to the webview.
    if (state.committed) return state.webview->run_script(script);
    state.held_scripts.push_back(script);
    return {};
  });
}

status navigate_webview(const window_handle& window, const url& target) {
  // Only the href string is copied into the task, so the url object need not outlive the call.
  return window_request(window, [address = target.href](window_state& state) {
    return state.webview->load(address);
  });
}

}  // namespace vandrel::platform
