// A blocking HTTP client for one request hop: a GET of one address, answered
// with the status and the "location" header as soon as the response head is
// in. Redirects are not followed here; the caller runs its own loop with
// resolve_location.
//
// Contract of every hop:
// - Only "http" and "https" are served; any other scheme fails without a
//   connection.
// - The connect deadline (timeouts.connect after the hop begins) covers the
//   name lookup, which is not interrupted, and the attempts on the resolved
//   addresses in resolver order, each given the time left, halved when the
//   host has more than one address.
// - Every read from the connection, the TLS handshake's included, fails the
//   hop when no byte arrives for timeouts.read. There is no overall limit.
// - The request: "GET <path>[?<query>] HTTP/1.1", then "Host" (with the port
//   only when it is not the scheme's default), "User-Agent" (the client's
//   product token), "Accept: */*", and "Authorization: Basic ..." only when
//   the address itself carries user information. Nothing else: no proxy, no
//   cookies, no compression.
// - TLS 1.2 or 1.3, verified against root certificates built into the program.
// - The response body is never read.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/url.h"

namespace vandrel::platform {

struct http_timeouts {
  std::chrono::milliseconds connect{800};
  std::chrono::milliseconds read{1200};
};

struct http_response_head {
  int status = 0;
  std::optional<std::string> location;  // the first "location" header, trimmed
};

result<http_response_head> http_get_hop(const url& address, http_timeouts timeouts);

// Resolves a "location" value against the address that answered with it. A
// relative location keeps the scheme, host, port and user information of
// `base`. The result is normalised as parse_url writes it out.
result<url> resolve_location(const url& base, std::string_view location);

// The client's product token, "name/version".
std::string http_user_agent();

}  // namespace vandrel::platform
