// URL parsing with libcurl's URL API, the parser that the HTTP client uses
// too (it stands in for the URL parser of the Windows build). Spaces and
// non-ASCII bytes are percent-encoded on the way in, so the text written out
// is exactly what goes on the wire; for http and https the host is lower-cased
// and international names are turned into their ASCII form here, so that curl
// never has to.
#include <curl/curl.h>
#include <locale.h>

#include <algorithm>
#include <memory>

#include "platform/linux/curl_url_handle.h"
#include "platform/url.h"

namespace vandrel::platform {
namespace {

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// libidn2, which curl calls for the ASCII form, reads its input in the
// thread's locale encoding; a thread-local UTF-8 locale keeps the result
// independent of the process locale.
result<std::string> ascii_host(CURLU* handle) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  const locale_t previous = utf8 != locale_t{} ? uselocale(utf8) : locale_t{};
  std::optional<std::string> host = get_part(handle, CURLUPART_HOST, CURLU_PUNYCODE);
  if (previous != locale_t{}) uselocale(previous);
  if (!host) return fail("the host name has no ASCII form");
  return *std::move(host);
}

}  // namespace

result<url> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail("URL holds a NUL byte");
  curlu_ptr handle(curl_url());
  if (!handle) return fail("out of memory");
  const std::string owned(text);
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(),
                                          CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
      code != CURLUE_OK) {
    return fail(std::string("invalid URL: ") + curl_url_strerror(code));
  }

  url parsed;
  parsed.scheme = get_part(handle.get(), CURLUPART_SCHEME).value_or("");
  parsed.host = get_part(handle.get(), CURLUPART_HOST);
  if (parsed.host && (parsed.scheme == "http" || parsed.scheme == "https")) {
    std::string host = *parsed.host;
    std::ranges::transform(host, host.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (!is_ascii(host)) {
      if (curl_url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) {
        return fail("invalid host name");
      }
      result<std::string> ascii = ascii_host(handle.get());
      if (!ascii) return std::unexpected(ascii.error());
      host = *std::move(ascii);
    }
    if (curl_url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) {
      return fail("invalid host name");
    }
    parsed.host = std::move(host);
  }
  std::optional<std::string> href = get_part(handle.get(), CURLUPART_URL);
  if (!href) return fail("URL cannot be written out");
  parsed.href = *std::move(href);
  return parsed;
}

}  // namespace vandrel::platform
