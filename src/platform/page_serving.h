// Serving of the application's own pages under the local origin. The backend
// routes every request for the origin here; the answer never touches the file
// system: it comes from the asset source only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app.h"

namespace vandrel::platform {

struct page_response {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
  std::string body;
};

// `request_address` is the full address of the request, `origin` the local
// origin without a trailing slash (see local_origin()).
//
// Found: 200, a sniffed Content-Type (extension as fallback) and
// "Access-Control-Allow-Origin: <origin>". Not found, or a path that tries to
// leave the origin (a ".." component, a NUL byte): 500, "text/plain",
// the same header and "asset not found: <path>".
page_response serve_app_page(const asset_source& assets, std::string_view request_address,
                             std::string_view origin);

// The request's path: cut at the first "?" or "#", origin and one trailing "/"
// removed, percent-decoded (ill-formed UTF-8 replaced), then "index.html" when
// empty or else without its one leading "/".
std::string page_request_path(std::string_view request_address, std::string_view origin);

// The asset key of a path: a leading "/", "/" and "\" both separating
// components, which are joined with "/"; no trailing "/" except for "/" itself.
std::string asset_key_for(std::string_view path);

}  // namespace vandrel::platform
