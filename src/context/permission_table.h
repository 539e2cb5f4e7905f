// The permission table: the manifests of every command group the shell knows,
// and the grants resolved from them that the page-call check decides by.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "context/permission_model.h"
#include "context/resolved_grants.h"
#include "platform/app.h"

namespace vandrel::context {

struct permission_table {
  sorted_map<permission_manifest> manifests;
  context::resolved_grants resolved_grants;
};

// The eleven manifests, then the resolved grants; constant data, no parsing.
permission_table build_permission_table();

// The layer's grant test backed by the table, under one lock of its own.
platform::page_call_check make_page_call_check(std::shared_ptr<const permission_table> table);

// The built-in command groups and their commands, from the manifests: every
// manifest but "core", by plug-in name ("window" -> its 79 commands).
std::map<std::string, std::set<std::string>, std::less<>> command_groups_of(
    const permission_table& table);

}  // namespace vandrel::context
