#include "platform/page_call.h"

namespace vandrel::platform {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

page_call_decision refusal(std::string message) {
  return {page_call_decision::kind::refuse, std::move(message), {}, {}};
}

}  // namespace

page_call_decision decide_page_call(std::string_view run_key, const page_call_message& call,
                                    const page_call_origin& origin, const page_call_check& check,
                                    const std::vector<plugin>& plugins,
                                    const command_group_map& groups) {
  if (call.key != run_key) return {};

  const std::string& command = call.command;
  if (command == channel_fetch_command) return {page_call_decision::kind::channel_fetch};

  if (!check || !check(command, origin))
    return refusal("Command " + command + " not allowed by ACL");

  // The application registers no commands of its own.
  if (!command.starts_with(plugin_prefix)) return refusal("Command " + command + " not found");

  const std::string_view rest = std::string_view(command).substr(plugin_prefix.size());
  const std::size_t bar = rest.find('|');
  const std::string_view name = rest.substr(0, bar);
  std::string_view part = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  part = part.substr(0, part.find('|'));

  for (const plugin& facility : plugins) {
    if (facility.name != name) continue;
    if (!facility.commands.contains(std::string(part)))
      return refusal("Command " + std::string(part) + " not found");
    return {page_call_decision::kind::plugin, {}, std::string(name), std::string(part)};
  }
  if (auto group = groups.find(name); group != groups.end()) {
    if (!group->second.contains(std::string(part)))
      return refusal("Command " + std::string(part) + " not found");
    return {page_call_decision::kind::group, {}, std::string(name), std::string(part)};
  }
  return refusal("plugin " + std::string(name) + " not found");
}

}  // namespace vandrel::platform
