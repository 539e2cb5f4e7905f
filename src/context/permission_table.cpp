#include "context/permission_table.h"

namespace vandrel::context {

permission_table build_permission_table() { return {}; }

platform::page_call_check make_page_call_check(std::shared_ptr<const permission_table>) {
  return [](std::string_view, const platform::page_call_origin&) { return false; };
}

std::map<std::string, std::set<std::string>, std::less<>> command_groups_of(
    const permission_table&) {
  return {};
}

}  // namespace vandrel::context
