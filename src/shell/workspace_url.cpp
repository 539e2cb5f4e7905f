/*
 * Picks the workspace address: VANDREL_URL trimmed of surrounding whitespace, or the built-in
 * default when the variable holds no text or trims to nothing.
 */
#include "shell/workspace_url.h"

#include "platform/env.h"
#include "platform/text.h"

namespace vandrel::shell {

std::string resolve_workspace_url() {
  const platform::env_value value = platform::read_env_var("VANDREL_URL");
  if (value.state != platform::env_value::kind::text) return std::string(DEFAULT_WORKSPACE_URL);
  const std::string_view trimmed = platform::trim_whitespace(value.text);
  if (trimmed.empty()) return std::string(DEFAULT_WORKSPACE_URL);
  return std::string(trimmed);
}

}  // namespace vandrel::shell
