/*
 * Decides whether a page may call a shell command, from the resolved grants and the call's origin.
 * grants_for_call first looks for a deny grant whose context fits and returns nothing if one does.
 * Otherwise it collects the allow grants whose context fits and whose webview or window patterns
 * match. page_call_passes runs that lookup under the caller's lock, then lets local pages call app
 * commands unchecked when checks_app_commands is off.
 */
#include "context/page_call_check.h"

#include <algorithm>

namespace vandrel::context {
namespace {

bool any_matches(const std::vector<label_pattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns,
                             [&](const label_pattern& p) { return label_matches(p, label); });
}

}  // namespace

bool context_matches(const execution_context& context, const platform::page_call_origin& origin) {
  // A local context fits only local origins. A remote context fits only non-local origins whose
  // page URL matches its compiled glob.
  if (std::holds_alternative<local_context>(context)) return origin.local;
  return !origin.local &&
         label_matches(std::get<remote_context>(context).compiled, origin.page_url);
}

bool is_app_command(std::string_view command) { return !command.starts_with(PLUGIN_KEY_PREFIX); }

std::vector<const command_grant*> grants_for_call(const resolved_grants& grants,
                                                  std::string_view command,
                                                  const platform::page_call_origin& origin) {
  // A denial needs only its context to fit; labels play no part in it.
  if (const auto denied = grants.denied.find(command); denied != grants.denied.end()) {
    for (const auto& grant : denied->second) {
      if (context_matches(grant.context, origin)) return {};
    }
  }
  std::vector<const command_grant*> found;
  if (const auto allowed = grants.allowed.find(command); allowed != grants.allowed.end()) {
    for (const auto& grant : allowed->second) {
      if (!context_matches(grant.context, origin)) continue;
      // A grant with no patterns of either kind never matches, since any_of over an empty vector
      // is false.
      if (any_matches(grant.webview_patterns, origin.webview_label) ||
          any_matches(grant.window_patterns, origin.window_label)) {
        found.push_back(&grant);
      }
    }
  }
  return found;
}

bool page_call_passes(const resolved_grants& grants, std::mutex& lock, std::string_view command,
                      const platform::page_call_origin& origin) {
  bool has_grant;
  {
    const std::lock_guard guard(lock);
    has_grant = !grants_for_call(grants, command, origin).empty();
  }
  if (is_app_command(command) && origin.local && !grants.checks_app_commands) return true;
  return has_grant;
}

}  // namespace vandrel::context
