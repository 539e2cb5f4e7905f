// Stands in for the webview shell's handler of the local origin: the request's
// path is turned into an asset key by the same rules and answered from the
// asset source alone, never from files.
#include "platform/page_serving.h"

#include <array>
#include <optional>

#include "platform/text.h"

namespace vandrel::platform {
namespace {

// Gives 0 to 15 for a hex digit of either case, and -1 otherwise, which makes percent_decode keep
// the "%" as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For example "%2F" gives 2 * 16 + 15 = 47, a "/", which then separates components like
        // any other slash.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Empty components are skipped, so "a//b/" visits only "a" and "b"; "\" separates as well as "/".
template <class Visit>
void for_each_component(std::string_view path, Visit visit) {
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > at) visit(path.substr(at, end - at));
    at = end + 1;
  }
}

// A path that could reach outside the page table if a backend ever mapped it
// onto files: refused before any lookup.
bool escapes_origin(std::string_view path) {
  // The path is already percent-decoded here, so "%00" arrives as a NUL and "%2e%2e" as "..", and
  // both are refused.
  if (path.find('\0') != std::string_view::npos) return true;
  bool parent = false;
  // Only a component that is exactly ".." counts; "..." or "a..b" pass.
  for_each_component(path, [&](std::string_view part) { parent = parent || part == ".."; });
  return parent;
}

// Only `text` is folded to lower case, and only ASCII letters, so `prefix` must already be lower
// case.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Known leading bytes are checked first; the markup checks then skip one UTF-8 byte order mark and
// any leading white space, so "  <!DOCTYPE html>" is text/html.
std::optional<std::string> sniff_type(std::string_view body) {
  using namespace std::string_view_literals;
  if (body.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (body.starts_with("GIF87a"sv) || body.starts_with("GIF89a"sv)) return "image/gif";
  if (body.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (body.starts_with("\0\0\1\0"sv)) return "image/x-icon";
  if (body.starts_with("%PDF-"sv)) return "application/pdf";
  if (body.starts_with("\0asm"sv)) return "application/wasm";
  std::string_view text = body;
  if (text.starts_with("\xEF\xBB\xBF"sv)) text.remove_prefix(3);
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' ||
                           text[0] == '\r' || text[0] == '\f'))
    text.remove_prefix(1);
  static constexpr std::array html_starts{"<!doctype html"sv, "<html"sv,  "<head"sv, "<body"sv,
                                          "<script"sv,        "<title"sv, "<!--"sv};
  for (std::string_view start : html_starts)
    if (starts_with_ci(text, start)) return "text/html";
  if (starts_with_ci(text, "<svg"sv)) return "image/svg+xml";
  return std::nullopt;
}

// Used only when sniffing finds nothing. A dot before the last slash, as in "/v1.2/readme", is no
// extension. The comparison is case sensitive, so "logo.PNG" gets application/octet-stream.
std::string type_by_extension(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string_view ext = key.substr(dot + 1);
  struct mapping {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr std::array table{
      mapping{"html", "text/html"},       mapping{"htm", "text/html"},
      mapping{"css", "text/css"},         mapping{"js", "text/javascript"},
      mapping{"mjs", "text/javascript"},  mapping{"json", "application/json"},
      mapping{"svg", "image/svg+xml"},    mapping{"png", "image/png"},
      mapping{"jpg", "image/jpeg"},       mapping{"jpeg", "image/jpeg"},
      mapping{"gif", "image/gif"},        mapping{"webp", "image/webp"},
      mapping{"ico", "image/x-icon"},     mapping{"txt", "text/plain"},
      mapping{"woff", "font/woff"},       mapping{"woff2", "font/woff2"},
      mapping{"wasm", "application/wasm"}};
  for (const mapping& m : table)
    if (m.ext == ext) return std::string(m.type);
  return "application/octet-stream";
}

// A missing asset is answered with status 500, as page_serving.h states, carrying the same origin
// header as a found one.
page_response not_found(std::string_view path, std::string_view origin) {
  page_response response;
  response.status = 500;
  response.content_type = "text/plain";
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.body = "asset not found: " + std::string(path);
  return response;
}

}  // namespace

std::string page_request_path(std::string_view request_address, std::string_view origin) {
  std::string_view rest = request_address.substr(0, request_address.find_first_of("?#"));
  if (rest.starts_with(origin)) rest.remove_prefix(origin.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(rest));
  // The bare origin, or the origin followed by one "/", leaves nothing and is served as the start
  // page.
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

// For example "a\\b//c" becomes "/a/b/c", and an empty path becomes "/".
std::string asset_key_for(std::string_view path) {
  std::string key;
  for_each_component(path, [&](std::string_view part) {
    key += '/';
    key += part;
  });
  return key.empty() ? "/" : key;
}

page_response serve_app_page(const asset_source& assets, std::string_view request_address,
                             std::string_view origin) {
  const std::string path = page_request_path(request_address, origin);
  if (escapes_origin(path)) return not_found(path, origin);

  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html", then "/index.html",
  // so any path within the origin falls back to the root page and only a missing root page reaches
  // not_found.
  const std::array candidates{path, path + ".html", path + "/index.html",
                              std::string("index.html")};
  for (const std::string& candidate : candidates) {
    const std::string key = asset_key_for(candidate);
    std::optional<std::string> body = assets.get_asset(key);
    if (!body) continue;
    page_response response;
    response.status = 200;
    // A sniffed type wins over the extension: a ".txt" asset that begins with "<html" is sent as
    // text/html.
    response.content_type = sniff_type(*body).value_or(type_by_extension(key));
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    response.body = std::move(*body);
    return response;
  }
  return not_found(path, origin);
}

}  // namespace vandrel::platform
