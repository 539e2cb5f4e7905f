// Page-to-shell calls on WebKitGTK, in place of WebView2's web-message channel.
// A script (page_call.js) goes into every top-level document at its start and
// posts each call as JSON text {key, cmd, args} to the script-message handler
// "vandrel", whose reply settles the page's Promise. Here the layer applies the
// invoke key, decides local or remote from the committed document's address, asks the
// permission table and dispatches on the UI thread. A message is read within
// size and depth bounds, and its arguments only once its key has matched.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <expected>
#include <string>

#include "platform/callback_guard.h"
#include "platform/linux/gui/engine_url.h"
#include "platform/linux/gui/page_call_script.h"
#include "platform/linux/gui/window_impl.h"
#include "platform/page_call.h"

namespace vandrel::platform {
namespace {

using json = nlohmann::json;

// The window shell's own version, which the app group's version command reports.
constexpr std::string_view shell_version = "0.1.2";

constexpr const char* handler_name = "vandrel";

std::string installed_script(const std::string& key) {
  std::string text(page_call_script());
  const std::string placeholder = "\"@INVOKE_KEY@\"";
  if (const std::size_t at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), json(key).dump());
  return text;
}

json size_json(physical_size size) { return {{"width", size.width}, {"height", size.height}}; }
json position_json(physical_position at) { return {{"x", at.x}, {"y", at.y}}; }
json monitor_json(const std::optional<monitor>& screen) {
  if (!screen) return nullptr;
  return {{"name", nullptr},
          {"position", position_json(screen->position)},
          {"size", size_json(screen->size)},
          {"scaleFactor", screen->scale_factor}};
}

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

result<json> window_command(const window_handle& caller, const std::string& command,
                            const json& args) {
  const app_handle app = window_app(caller);
  window_handle window = caller;
  if (auto label = args.find("label"); label != args.end() && label->is_string()) {
    auto found = get_webview_window(app, label->get<std::string>());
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
  if (command == "current_monitor") return monitor_json(monitor_of_window(window));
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
  return fail("plugin:window|" + command + " is not available in this build");
}

result<json> app_command(const app_handle& app, const std::string& command) {
  const app_runtime& runtime = runtime_of(app);
  if (command == "name") return json(runtime.product_name);
  if (command == "version") return json(runtime.version);
  if (command == "identifier") return json(runtime.app_identifier);
  if (command == "vandrel_version") return json(std::string(shell_version));
  return fail("plugin:app|" + command + " is not available in this build");
}

result<json> run_group_command(const window_handle& caller, const std::string& group,
                               const std::string& command, const json& args) {
  if (group == "window") return window_command(caller, command, args);
  if (group == "app") return app_command(window_app(caller), command);
  return fail("plugin:" + group + "|" + command + " is not available in this build");
}

result<json> run_plugin_command(const window_handle& caller, const std::string& name,
                                const std::string& command, const std::string& args_json) {
  const app_handle app = window_app(caller);
  for (const plugin& facility : app.state().plugins) {
    if (facility.name != name) continue;
    if (!facility.on_command) break;
    result<std::string> answer =
        facility.on_command(app, plugin_call{command, args_json, window_label(caller)});
    if (!answer) return std::unexpected(answer.error());
    json value = json::parse(*answer, nullptr, false);
    if (value.is_discarded()) return fail("the plug-in answered with text that is not JSON");
    return value;
  }
  return fail("plugin " + name + " not found");
}

void reply_with(WebKitScriptMessageReply* reply, JSCValue* message,
                const result<std::string>& answer) {
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().message.c_str());
    return;
  }
  JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), answer->c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

result<std::string> as_text(const result<json>& answer) {
  if (!answer) return std::unexpected(answer.error());
  return answer->dump();
}

void print_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The page's text. A value that is no string reads as an empty text, which has
// no key. The length is asked first, in the reply's own script context, so that
// a text over the bound is never copied: it counts UTF-16 units, of which the
// UTF-8 form has at least as many bytes.
std::expected<std::string, page_call_drop> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::string();
  JSCContext* context = jsc_value_get_context(message);
  JSCValue* length_of =
      jsc_context_evaluate(context, "(function (text) { return text.length; })", -1);
  JSCValue* length = jsc_value_function_call(length_of, JSC_TYPE_VALUE, message, G_TYPE_NONE);
  const double units = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  g_object_unref(length);
  g_object_unref(length_of);
  if (units > static_cast<double>(page_call_max_bytes))
    return std::unexpected(page_call_drop::over_bounds);
  char* text = jsc_value_to_string(message);
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

// Answers the call, or keeps it unanswered when it is dropped; `settled` is set
// once either has happened.
void carry_out_page_call(const window_handle& window, JSCValue* message,
                         WebKitScriptMessageReply* reply, bool& settled) {
  window_handle::impl& state = window.state();
  const app_handle::impl& shell = state.app.state();

  const std::expected<std::string, page_call_drop> text = message_text(message);
  const std::expected<page_call_message, page_call_drop> call =
      text ? read_page_call(*text, shell.invoke_key) : std::unexpected(text.error());
  page_call_decision decision;  // dropped unless read
  if (call) {
    // While windows that the window's pages opened are open, their calls arrive
    // here too and cannot be told apart, so none is taken for a local page's.
    const bool local = is_local_page(state.document_address) && state.open_popups == 0;
    const page_call_origin origin{local, state.document_address, state.label, state.label};
    decision = decide_page_call(shell.invoke_key, *call, origin, shell.runtime.check_page_call,
                                shell.plugins, shell.runtime.command_groups);
  }

  result<std::string> answer;
  switch (decision.type) {
    case page_call_decision::kind::drop:
      print_line(!call && call.error() == page_call_drop::over_bounds ? over_bounds_line
                                                                      : wrong_key_line);
      // Kept unanswered until the document goes, so the page's Promise never settles.
      state.unanswered.push_back(reply);
      webkit_script_message_reply_ref(reply);
      settled = true;
      return;
    case page_call_decision::kind::refuse:
      answer = fail(decision.message);
      break;
    case page_call_decision::kind::channel_fetch:
      // No command of this shell sends data over a channel, so none is waiting.
      answer = fail("no data is waiting on that channel");
      break;
    case page_call_decision::kind::plugin:
      answer =
          as_text(run_plugin_command(window, decision.target, decision.command, call->args_json));
      break;
    case page_call_decision::kind::group: {
      json args = json::parse(call->args_json, nullptr, false);
      if (!args.is_object()) args = json::object();
      answer = as_text(run_group_command(window, decision.target, decision.command, args));
      break;
    }
  }
  reply_with(reply, message, answer);
  settled = true;
}

gboolean on_page_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer data) {
  const window_handle& window = window_from(data);
  window_handle::impl& state = window.state();
  if (!state.alive || state.view == nullptr) return TRUE;
  bool settled = false;
  guarded("a page call", [&] { carry_out_page_call(window, message, reply, settled); });
  if (!settled)
    webkit_script_message_reply_return_error_message(reply,
                                                     "the shell failed to carry out the call");
  return TRUE;
}

}  // namespace

void attach_page_calls(WebKitUserContentManager* content, const window_handle& window) {
  const std::string source = installed_script(window.state().app.state().invoke_key);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name,
                                                                         nullptr);
  connect_window_signal(content, "script-message-with-reply-received::vandrel", on_page_call,
                        window);
}

}  // namespace vandrel::platform
