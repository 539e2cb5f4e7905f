// One request hop over WinHTTP: a session without any proxy
// (WINHTTP_ACCESS_TYPE_NO_PROXY), TLS 1.2 and 1.3 only, WinHTTP's own
// redirects, cookies, authentication and keep-alive switched off, so that the
// caller's loop follows each redirect with a fresh request as on Linux. The
// connect time-out is 800 ms and the receive time-out 1200 ms by default
// (WinHttpSetTimeouts); sending has no limit. The response head is read
// (WinHttpReceiveResponse) and the body never.
//
// WinHTTP writes the "Host" line itself; "User-Agent", "Accept" and
// "Authorization" follow as the request's own lines, in that order. The
// certificates are verified against the system's root store, which WinHTTP
// always consults.
#include <windows.h>

#include <winhttp.h>

#include <memory>

#include "platform/http.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
// Defined only where the headers lack it. A system that does not know the flag refuses it, and the
// fallback below handles that.
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

// Closes its WinHTTP handle on scope exit. Session, connection and request are declared in that
// order, so they close in reverse.
struct internet_handle {
  HINTERNET handle = nullptr;
  explicit internet_handle(HINTERNET owned) : handle(owned) {}
  internet_handle(const internet_handle&) = delete;
  internet_handle& operator=(const internet_handle&) = delete;
  ~internet_handle() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
  explicit operator bool() const { return handle != nullptr; }
};

std::string winhttp_error(const char* what) {
  const DWORD code = GetLastError();
  std::string text = std::string(what) + " failed (WinHTTP error " + std::to_string(code) + ")";
  // Time-outs get a readable suffix, because the connect and receive limits are set below.
  if (code == ERROR_WINHTTP_TIMEOUT) text += ": timed out";
  return text;
}

// Standard base64 with padding. "abcd" encodes the group "abc" as YWJj and the leftover "d" as
// ZA==.
std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Only full groups of three bytes go through the loop. The one or two bytes left over get
  // padding below.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

// Percent-decoding of the user information, which the address keeps encoded.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it. Otherwise it is copied literally, so "%zz" stays as is.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string http_user_agent() { return "WinHTTP/5.1"; }

result<http_response_head> http_get_hop(const url& address, http_timeouts timeouts) {
  if (address.scheme != "http" && address.scheme != "https")
    return fail("unsupported scheme " + address.scheme);
  const std::wstring href = to_wide(address.href);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Nonzero lengths with null pointers make WinHttpCrackUrl point into href instead of copying, so
  // the parts read below stay valid only while href lives.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  parts.dwUserNameLength = parts.dwPasswordLength = parts.dwSchemeLength = 1;
  if (!WinHttpCrackUrl(href.c_str(), static_cast<DWORD>(href.size()), 0, &parts))
    return fail(winhttp_error("WinHttpCrackUrl"));
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The brackets of an IPv6 literal are removed, so WinHttpConnect gets the bare address.
  if (host.size() > 1 && host.front() == L'[' && host.back() == L']')
    host = host.substr(1, host.size() - 2);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (target.empty()) target = L"/";
  const std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  target += extra.substr(0, extra.find(L'#'));  // the query; never the fragment

  // No agent and no accept types here: both go into the request's own header
  // lines below, after the "Host" line that WinHTTP writes.
  internet_handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail(winhttp_error("WinHttpOpen"));
  // Resolve and send get 0, which WinHTTP takes as no limit. Connect and receive come from the
  // caller, in milliseconds.
  if (!WinHttpSetTimeouts(session.handle, 0, static_cast<int>(timeouts.connect.count()), 0,
                          static_cast<int>(timeouts.read.count())))
    return fail(winhttp_error("WinHttpSetTimeouts"));
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session.handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                        sizeof protocols)) {
    // Systems before TLS 1.3 refuse the flag: TLS 1.2 alone then.
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (!WinHttpSetOption(session.handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof protocols))
      return fail(winhttp_error("WinHttpSetOption(SECURE_PROTOCOLS)"));
  }

  // nPort is filled in by the cracking, which gives the scheme's default when the address names no
  // port.
  internet_handle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
  if (!connection) return fail(winhttp_error("WinHttpConnect"));
  const DWORD flags = (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0) |
                      WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  internet_handle request(WinHttpOpenRequest(connection.handle, L"GET", target.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             flags));
  if (!request) return fail(winhttp_error("WinHttpOpenRequest"));
  DWORD off = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION |
              WINHTTP_DISABLE_KEEP_ALIVE;
  if (!WinHttpSetOption(request.handle, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off))
    return fail(winhttp_error("WinHttpSetOption(DISABLE_FEATURE)"));
  // A second way of forbidding redirects. Its result is ignored, because DISABLE_FEATURE has
  // already been applied.
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  (void)WinHttpSetOption(request.handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirects,
                         sizeof redirects);

  std::wstring headers = to_wide("User-Agent: " + http_user_agent() + "\r\nAccept: */*\r\n");
  // The credentials in the address are percent-decoded before encoding, so a user "a%40b" is sent
  // as "a@b".
  if (parts.dwUserNameLength > 0 || parts.dwPasswordLength > 0) {
    const std::string user = percent_decoded(to_utf8({parts.lpszUserName, parts.dwUserNameLength}));
    const std::string password =
        percent_decoded(to_utf8({parts.lpszPassword, parts.dwPasswordLength}));
    headers += to_wide("Authorization: Basic " + base64(user + ":" + password) + "\r\n");
  }
  if (!WinHttpSendRequest(request.handle,
                          headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return fail(winhttp_error("WinHttpSendRequest"));
  if (!WinHttpReceiveResponse(request.handle, nullptr))
    return fail(winhttp_error("WinHttpReceiveResponse"));

  http_response_head head;
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(winhttp_error("WinHttpQueryHeaders(status)"));
  head.status = static_cast<int>(code);
  size = 0;
  // The first call, with a null buffer, only asks for the size in bytes. A response without
  // Location fails with another error, and location stays empty.
  WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                      &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
    std::wstring location(size / sizeof(wchar_t), L'\0');
    if (WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                            location.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
      location.resize(size / sizeof(wchar_t));
      std::string text = to_utf8(location);
      // Surrounding spaces and tabs are trimmed, and an all-blank value gives an empty location.
      const std::size_t first = text.find_first_not_of(" \t");
      const std::size_t last = text.find_last_not_of(" \t");
      head.location =
          first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
  }
  return head;
}

}  // namespace vandrel::platform
