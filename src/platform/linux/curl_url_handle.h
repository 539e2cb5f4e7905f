// Ownership and part reads of libcurl URL handles, shared by the URL parser
// and the HTTP client so that both see an address the same way.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace vandrel::platform {

struct curlu_free {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using curlu_ptr = std::unique_ptr<CURLU, curlu_free>;

// One part of the address, or nothing when it has none.
inline std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) {
    return std::nullopt;
  }
  std::string copy(value);
  curl_free(value);
  return copy;
}

}  // namespace vandrel::platform
