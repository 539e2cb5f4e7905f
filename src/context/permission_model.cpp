/*
 * Derives the naming of command permissions: one allow and one deny permission per command, each
 * listing just that command.
 */
#include "context/permission_model.h"

#include <algorithm>

namespace vandrel::context {

std::string hyphen_form(std::string_view command) {
  std::string out(command);
  std::ranges::replace(out, '_', '-');
  return out;
}

std::string_view plugin_name_of(std::string_view key) {
  // Strips only a leading "core:", so "core:window" gives "window" while "core" stays "core".
  if (key.starts_with(CORE_GROUP_PREFIX)) key.remove_prefix(CORE_GROUP_PREFIX.size());
  return key;
}

permission allow_permission(std::string_view command) {
  permission p;
  // For example, "set_focus" gets the identifier "allow-set-focus", while the command list keeps
  // "set_focus" as given.
  p.identifier = std::string(ALLOW_PREFIX) + hyphen_form(command);
  p.allow_commands.emplace_back(command);
  return p;
}

permission deny_permission(std::string_view command) {
  permission p;
  p.identifier = std::string(DENY_PREFIX) + hyphen_form(command);
  p.deny_commands.emplace_back(command);
  return p;
}

}  // namespace vandrel::context
