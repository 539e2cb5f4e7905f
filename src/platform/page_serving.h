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
page_response serve_app_page(const asset_source& assets, std::string_view request_address,
                             std::string_view origin);

}  // namespace vandrel::platform
