/*
 * Turns one message a page posted into an answer or a silent drop. answer_page_call reads the text
 * against the run's invoke key, lets decide_page_call choose where it goes, then prints a drop
 * line to standard error, fails with the refusal text, or passes the arguments to a plug-in's
 * on_command or to run_builtin_command. A plug-in's answer is parsed again and dumped, so the page
 * gets JSON text or an error.
 */
#include "platform/page_call_dispatch.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "platform/builtin_commands.h"
#include "platform/shell_core.h"

namespace vandrel::platform {
namespace {

void print_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The first plug-in with the name decides: one without on_command breaks out to the "not found"
// failure, and an error from on_command passes on unchanged.
result<std::string> run_plugin_command(const window_handle& caller, const std::string& name,
                                       const std::string& command, const std::string& args_json) {
  const app_handle app = window_app(caller);
  for (const plugin& facility : app.state().plugins) {
    if (facility.name != name) continue;
    if (!facility.on_command) break;
    result<std::string> answer =
        facility.on_command(app, plugin_call{command, args_json, window_label(caller)});
    if (!answer) return std::unexpected(answer.error());
    const nlohmann::json value = nlohmann::json::parse(*answer, nullptr, false);
    if (value.is_discarded()) return fail("the plug-in answered with text that is not JSON");
    return value.dump();
  }
  return fail("plugin " + name + " not found");
}

}  // namespace

std::optional<result<std::string>> answer_page_call(
    const window_handle& window, const std::expected<std::string, page_call_drop>& message,
    const page_call_origin& origin) {
  const app_handle::impl& shell = window.state().app.state();
  const std::expected<page_call_message, page_call_drop> call =
      message ? read_page_call(*message, shell.invoke_key) : std::unexpected(message.error());
  // A default decision is kind::drop, so a message the backend dropped, or one read_page_call
  // rejected, ends in the drop case below.
  page_call_decision decision;  // dropped unless read
  if (call)
    decision = decide_page_call(shell.invoke_key, *call, origin, shell.runtime.check_page_call,
                                shell.plugins, shell.runtime.command_groups);

  switch (decision.type) {
    case page_call_decision::kind::drop:
      // Only a read that failed for size or depth prints the over-bounds line; every other drop,
      // including a well-formed call that decide_page_call drops for its key, prints the wrong-key
      // line.
      print_line(!call && call.error() == page_call_drop::over_bounds ? over_bounds_line
                                                                      : wrong_key_line);
      return std::nullopt;
    case page_call_decision::kind::refuse:
      return fail(decision.message);
    case page_call_decision::kind::channel_fetch:
      // No command of this shell sends data over a channel, so none is waiting.
      return fail("no data is waiting on that channel");
    case page_call_decision::kind::plugin:
      return run_plugin_command(window, decision.target, decision.command, call->args_json);
    case page_call_decision::kind::group:
      return run_builtin_command(window, decision.target, decision.command, call->args_json);
  }
  return std::nullopt;
}

}  // namespace vandrel::platform
