// The environment through GetEnvironmentVariableW: the value is UTF-16, and
// one with an unpaired surrogate is not Unicode.
#include <windows.h>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {

env_value read_env_var(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  if (wide_name.empty() || wide_name.find(L'=') != std::wstring::npos ||
      wide_name.find(L'\0') != std::wstring::npos)
    return {};
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return {};
      value.clear();
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the size with its terminator
  }
  if (!is_valid_utf16(value)) return {env_value::kind::not_unicode, {}};
  return {env_value::kind::text, to_utf8(value)};
}

}  // namespace vandrel::platform
