// Placeholder until the permission model lands: an empty table.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/app.h"

namespace vandrel::context {

struct permission_table {};

permission_table build_permission_table();

// The layer's grant test backed by the table.
platform::page_call_check make_page_call_check(std::shared_ptr<const permission_table> table);

// The built-in command groups and their commands, from the manifests.
std::map<std::string, std::set<std::string>, std::less<>> command_groups_of(
    const permission_table& table);

}  // namespace vandrel::context
