// The environment, read as bytes; a value that is not UTF-8 is not Unicode
// (on Windows: a UTF-16 value with an unpaired surrogate).
#include "platform/env.h"

#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace vandrel::platform {

env_value read_env_var(std::string_view name) {
  const char* raw = std::getenv(std::string(name).c_str());
  if (raw == nullptr) return {};
  std::string_view value(raw);
  if (!is_valid_utf8(value)) return {env_value::kind::not_unicode, {}};
  return {env_value::kind::text, std::string(value)};
}

}  // namespace vandrel::platform
