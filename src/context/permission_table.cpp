/*
 * Builds the permission table from constant data and derives from it the two values app_runtime
 * carries: a page-call check that shares the table, and the map of command groups.
 */
#include "context/permission_table.h"

#include <mutex>

#include "context/manifests.h"
#include "context/page_call_check.h"

namespace vandrel::context {

permission_table build_permission_table() {
  permission_table table;
  table.manifests = build_manifests();
  table.resolved_grants = build_resolved_grants();
  return table;
}

platform::page_call_check make_page_call_check(std::shared_ptr<const permission_table> table) {
  // One mutex per check, shared by every copy of the returned function, so concurrent calls take
  // turns in the grant lookup; the captured shared pointer keeps the table alive.
  auto lock = std::make_shared<std::mutex>();
  return [table = std::move(table), lock](std::string_view command,
                                          const platform::page_call_origin& origin) {
    return page_call_passes(table->resolved_grants, *lock, command, origin);
  };
}

std::map<std::string, std::set<std::string>, std::less<>> command_groups_of(
    const permission_table& table) {
  std::map<std::string, std::set<std::string>, std::less<>> groups;
  for (const auto& [key, manifest] : table.manifests) {
    // The bare "core" manifest adds no group; its "core:<group>" siblings do, under the name
    // without the prefix.
    if (key == CORE_MANIFEST) continue;
    auto& commands = groups[std::string(plugin_name_of(key))];
    for (const auto& [id, p] : manifest.permissions) {
      // Only allow lists are gathered, and the set keeps a command named by several permissions
      // once.
      commands.insert(p.allow_commands.begin(), p.allow_commands.end());
    }
  }
  return groups;
}

}  // namespace vandrel::context
