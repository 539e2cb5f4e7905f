// URL parsing with the system's URI parser (CreateUri, canonicalising), the
// one the Windows HTTP and browser stacks share; relative locations are
// resolved with CoInternetCombineIUri. Only addresses of the form
// "scheme://..." are taken, as the probe and the navigation guard expect; for
// http and https the host is lower-cased and an international name is put
// into its ASCII form (IdnToAscii) before the address is written out.
#include <windows.h>

#include <urlmon.h>

#include <algorithm>
#include <cctype>

#include "platform/http.h"
#include "platform/url.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

// Canonical parsing that leaves extra parts undecoded, also splits unknown schemes into their
// parts, and uses no HTML preprocessing or browser settings.
constexpr DWORD parse_flags = Uri_CREATE_CANONICALIZE | Uri_CREATE_NO_DECODE_EXTRA_INFO |
                              Uri_CREATE_CRACK_UNKNOWN_SCHEMES |
                              Uri_CREATE_NO_PRE_PROCESS_HTML_URI | Uri_CREATE_NO_IE_SETTINGS;

// Owns one IUri reference and releases it at scope end; it cannot be copied, so no reference is
// released twice.
struct uri_ptr {
  IUri* uri = nullptr;
  uri_ptr() = default;
  uri_ptr(const uri_ptr&) = delete;
  uri_ptr& operator=(const uri_ptr&) = delete;
  ~uri_ptr() {
    if (uri != nullptr) uri->Release();
  }
};

// Gives the property as a wide string, or an empty one when the call fails or gives nothing; the
// BSTR is freed either way.
std::wstring property(IUri* uri, Uri_PROPERTY which) {
  BSTR value = nullptr;
  std::wstring text;
  if (SUCCEEDED(uri->GetPropertyBSTR(which, &value, 0)) && value != nullptr)
    text.assign(value, SysStringLen(value));
  if (value != nullptr) SysFreeString(value);
  return text;
}

bool is_ascii(std::wstring_view text) {
  return std::ranges::all_of(text, [](wchar_t c) { return c < 0x80; });
}

bool starts_like_an_address(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

// Builds the record from the parsed URI: the scheme lower-cased and an IPv6 host put back in
// brackets. For http and https the host is also lower-cased and put into ASCII form, and href gets
// the same change.
result<url> from_uri(IUri* uri) {
  url parsed;
  std::wstring href = property(uri, Uri_PROPERTY_ABSOLUTE_URI);
  if (href.empty()) return fail("URL cannot be written out");
  std::wstring scheme = property(uri, Uri_PROPERTY_SCHEME_NAME);
  std::ranges::transform(scheme, scheme.begin(), [](wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  });
  parsed.scheme = to_utf8(scheme);
  std::wstring host = property(uri, Uri_PROPERTY_HOST);
  DWORD host_type = Uri_HOST_UNKNOWN;
  uri->GetHostType(&host_type);
  if (!host.empty() && host_type == Uri_HOST_IPV6) host = L"[" + host + L"]";
  if (!host.empty() && (parsed.scheme == "http" || parsed.scheme == "https")) {
    std::wstring lower = host;
    std::ranges::transform(lower, lower.begin(), [](wchar_t c) {
      return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    });
    if (!is_ascii(lower)) {
      wchar_t ascii[256];
      // The ASCII form must fit in 256 wide characters; a longer one, or a failure, gives a length
      // of zero or less, and the address is refused.
      const int length = IdnToAscii(0, lower.c_str(), static_cast<int>(lower.size()), ascii, 256);
      if (length <= 0) return fail("the host name has no ASCII form");
      lower.assign(ascii, static_cast<std::size_t>(length));
    }
    // The host sits right after "//" and any user information.
    const std::size_t authority = href.find(L"//");
    // Only the first match after the "//" is replaced, over the original host's length, so a
    // longer ASCII form still fits: "Example.COM" becomes "example.com" in both host and href.
    const std::size_t at = href.find(host, authority == std::wstring::npos ? 0 : authority + 2);
    if (at != std::wstring::npos) href.replace(at, host.size(), lower);
    host = lower;
  }
  if (!host.empty()) parsed.host = to_utf8(host);
  parsed.href = to_utf8(href);
  return parsed;
}

}  // namespace

result<url> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail("URL holds a NUL byte");
  if (!starts_like_an_address(text)) return fail("invalid URL: no scheme and authority");
  if (static_cast<unsigned char>(text.front()) <= ' ' ||
      static_cast<unsigned char>(text.back()) <= ' ')
    return fail("invalid URL: surrounding white space");
  uri_ptr parsed;
  if (FAILED(CreateUri(to_wide(text).c_str(), parse_flags, 0, &parsed.uri)))
    return fail("invalid URL");
  result<url> address = from_uri(parsed.uri);
  if (address && (address->scheme == "http" || address->scheme == "https") && !address->host)
    return fail("invalid URL: no host");
  return address;
}

result<url> resolve_location(const url& base, std::string_view location) {
  if (location.find('\0') != std::string_view::npos) return fail("location holds a NUL byte");
  uri_ptr base_uri;
  if (FAILED(CreateUri(to_wide(base.href).c_str(), parse_flags, 0, &base_uri.uri)))
    return fail("the base address cannot be parsed");
  uri_ptr relative;
  if (FAILED(CreateUri(to_wide(location).c_str(), parse_flags | Uri_CREATE_ALLOW_RELATIVE, 0,
                       &relative.uri)))
    return fail("location cannot be resolved");
  uri_ptr combined;
  if (FAILED(CoInternetCombineIUri(base_uri.uri, relative.uri, 0, &combined.uri, 0)))
    return fail("location cannot be resolved");
  return parse_url(to_utf8(property(combined.uri, Uri_PROPERTY_ABSOLUTE_URI)));
}

}  // namespace vandrel::platform
