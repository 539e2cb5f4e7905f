// The ready-made grants of the permission table: which command keys a page may
// call, from which kind of page and in which windows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "context/label_pattern.h"
#include "context/permission_model.h"

namespace vandrel::context {

// "plugin:<name>|<command>"; a key without "plugin:" names an application command.
using command_key = std::string;

inline constexpr std::string_view PLUGIN_KEY_PREFIX = "plugin:";

// Where a grant applies: pages of the application's own origin, or remote
// pages whose address the URL pattern accepts. The URL pattern is a glob over
// the whole address, with the label-pattern rules.
struct local_context {};
struct remote_context {
  std::string url_pattern;
  label_pattern compiled;
};
using execution_context = std::variant<local_context, remote_context>;

struct command_grant {
  execution_context context;
  std::vector<label_pattern> window_patterns;
  std::vector<label_pattern> webview_patterns;
  std::optional<std::uint64_t> scope_ref;  // into resolved_grants::command_scopes
};

struct scope_values {
  std::vector<json_value> allow;
  std::vector<json_value> deny;
};

struct resolved_grants {
  sorted_map<std::vector<command_grant>> allowed;
  sorted_map<std::vector<command_grant>> denied;
  std::map<std::uint64_t, scope_values> command_scopes;
  sorted_map<scope_values> global_scopes;  // by plug-in name
  // Whether application commands from local pages are tested as well.
  bool checks_app_commands = false;
};

// The 105 keys granted to local pages in window "main" (40 of them twice).
resolved_grants build_resolved_grants();

}  // namespace vandrel::context
