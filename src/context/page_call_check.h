// The grant test of a page call against the resolved grants: denials first,
// then the grants whose context and window or webview pattern fit the caller,
// then the decision. The layer has applied the invoke key and the local test
// before, and lets its internal channel fetch through without asking.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "context/resolved_grants.h"
#include "platform/app.h"

namespace vandrel::context {

// `local` fits a local page only; `remote` a remote page whose address its URL
// pattern accepts.
bool context_matches(const execution_context& context, const platform::page_call_origin& origin);

// A command text without the "plugin:" prefix.
bool is_app_command(std::string_view command);

// The grants a call has, in list order: none when a denial's context fits, or
// when no allowed grant fits both the context and the window or webview label.
std::vector<const command_grant*> grants_for_call(const resolved_grants& grants,
                                                  std::string_view command,
                                                  const platform::page_call_origin& origin);

// The whole test: the grant lookup under `lock`, the decision after it.
bool page_call_passes(const resolved_grants& grants, std::mutex& lock, std::string_view command,
                      const platform::page_call_origin& origin);

}  // namespace vandrel::context
