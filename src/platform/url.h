// URL parsing. parse_url uses the HTTP client's own parser, so the probe
// navigates to exactly what it requested.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vandrel::platform {

struct url {
  std::string href;                 // the normalised form, as the parser writes it out
  std::string scheme;               // lower case
  std::optional<std::string> host;  // absent when the address has none; case kept
                                    // for schemes that are not http or https
};

result<url> parse_url(std::string_view text);

// The host of a parsed address, or nothing.
inline const std::optional<std::string>& url_host(const url& address) { return address.host; }

}  // namespace vandrel::platform
