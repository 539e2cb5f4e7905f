// Reading the process environment.
#pragma once

#include <string>
#include <string_view>

namespace vandrel::platform {

struct env_value {
  enum class kind { absent, not_unicode, text };
  kind state = kind::absent;
  std::string text;  // UTF-8, set only for kind::text
};

// A value that is not valid UTF-8 is reported as not_unicode.
env_value read_env_var(std::string_view name);

}  // namespace vandrel::platform
