/*
 * Carries out the window and app command groups for a page and answers in JSON text.
 * run_builtin_command parses the arguments and picks the group. window_command first settles which
 * window to act on, then matches the command name against the layer's window calls. done, as_json
 * or monitor_json turn each result into JSON, and a failing call's error is passed up unchanged.
 */
#include "platform/builtin_commands.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>

namespace vandrel::platform {
namespace {

using json = nlohmann::json;

// The member names are spelled out here, so a size reads {"width": w, "height": h} and a position
// {"x": x, "y": y}.
json size_json(physical_size size) { return {{"width", size.width}, {"height", size.height}}; }
json position_json(physical_position at) { return {{"x", at.x}, {"y", at.y}}; }
// An absent monitor answers JSON null; a present one always gives null as its name, beside its
// position, size and scale factor.
json monitor_json(const std::optional<monitor>& screen) {
  if (!screen) return nullptr;
  return {{"name", nullptr},
          {"position", position_json(screen->position)},
          {"size", size_json(screen->size)},
          {"scaleFactor", screen->scale_factor}};
}

// Chosen at compile time: sizes and positions go through their helpers, and every other answer
// type (a bool, a string, a scale factor) through json's own conversion.
template <class T>
result<json> as_json(const result<T>& answer) {
  if (!answer) return std::unexpected(answer.error());
  if constexpr (std::is_same_v<T, physical_size>) {
    return size_json(*answer);
  } else if constexpr (std::is_same_v<T, physical_position>) {
    return position_json(*answer);
  } else {
    return json(*answer);
  }
}

result<json> done(const status& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return json(nullptr);
}

// Example: group "window", command "maximize" fails with "plugin:window|maximize is not available
// in this build".
result<json> not_available(std::string_view group, std::string_view command) {
  return fail("plugin:" + std::string(group) + "|" + std::string(command) +
              " is not available in this build");
}

result<json> window_command(const window_handle& caller, std::string_view command,
                            const json& args) {
  const app_handle app = window_app(caller);
  window_handle window = caller;
  // Only a string label redirects the command; a label of any other JSON type is ignored and the
  // caller's window is used.
  if (auto label = args.find("label"); label != args.end() && label->is_string()) {
    auto found = get_webview_window(app, label->get<std::string>());
    // An unknown label fails the command before any action runs.
    if (!found) return fail("window not found");
    window = *found;
  }
  if (command == "show") return done(show_window(window));
  if (command == "hide") return done(hide_window(window));
  if (command == "close") return done(close_window(window));
  if (command == "set_focus") return done(focus_window(window));
  if (command == "unminimize") return done(unminimize_window(window));
  if (command == "is_visible") return as_json(is_window_visible(window));
  if (command == "is_minimized") return as_json(is_window_minimized(window));
  if (command == "is_maximized") return as_json(is_window_maximized(window));
  if (command == "is_focused") return as_json(is_window_focused(window));
  if (command == "is_decorated") return as_json(is_window_decorated(window));
  if (command == "is_fullscreen") return as_json(is_window_fullscreen(window));
  if (command == "is_resizable") return as_json(is_window_resizable(window));
  if (command == "title") return as_json(window_title(window));
  if (command == "inner_size") return as_json(inner_size(window));
  if (command == "outer_size") return as_json(outer_size(window));
  if (command == "inner_position") return as_json(inner_position(window));
  if (command == "outer_position") return as_json(outer_position(window));
  if (command == "scale_factor") return as_json(scale_factor(window));
  // These answers are plain json, so they never fail. current_monitor asks about the target
  // window, while primary_monitor asks the app.
  if (command == "current_monitor") return monitor_json(current_monitor(window));
  if (command == "primary_monitor") return monitor_json(primary_monitor(app));
  if (command == "available_monitors") {
    json screens = json::array();
    for (const monitor& screen : available_monitors(app)) screens.push_back(monitor_json(screen));
    return screens;
  }
  if (command == "get_all_windows") {
    json labels = json::array();
    for (const window_handle& each : all_windows(app)) labels.push_back(window_label(each));
    return labels;
  }
  return not_available("window", command);
}

result<json> app_command(const app_handle& app, std::string_view command) {
  const app_runtime& runtime = runtime_of(app);
  if (command == "name") return json(runtime.product_name);
  if (command == "version") return json(runtime.version);
  if (command == "identifier") return json(runtime.app_identifier);
  if (command == "vandrel_version") return json(std::string(shell_version));
  return not_available("app", command);
}

}  // namespace

result<std::string> run_builtin_command(const window_handle& caller, std::string_view group,
                                        std::string_view command, std::string_view args_json) {
  // Parsing with exceptions off turns bad text into a discarded value, which is not an object. So
  // it, and any other non-object such as [1], becomes {} and every argument lookup misses.
  json args = json::parse(args_json, nullptr, false);
  if (!args.is_object()) args = json::object();
  // Any group other than window or app ends in not_available.
  result<json> answer = group == "window" ? window_command(caller, command, args)
                        : group == "app"  ? app_command(window_app(caller), command)
                                          : not_available(group, command);
  if (!answer) return std::unexpected(answer.error());
  // dump() writes compact JSON, e.g. true or {"width":800,"height":600}.
  return answer->dump();
}

}  // namespace vandrel::platform
