/*
 * Checks how an app-origin address becomes a page answer, in three steps. page_request_path cuts
 * the origin, query and fragment and percent-decodes the rest. asset_key_for turns that path into
 * a slash-led key. serve_app_page answers a whole address from an asset_source with a status,
 * content type, headers and body. Tests use map_assets, an in-memory source that logs each key it
 * is asked for, to see lookup order and refusals, and the embedded page table for real pages.
 */
#include "platform/page_serving.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "context/asset_provider.h"
#include "context/embedded_page_table.h"

namespace vandrel::platform {
namespace {

// Every table below uses this address prefix; the last RequestPathTable row shows that a bare path
// is accepted as well.
constexpr std::string_view origin = "vandrel://localhost";

// Pages by key; it records every key asked for.
class map_assets final : public asset_source {
 public:
  explicit map_assets(std::map<std::string, std::string, std::less<>> pages)
      : pages_(std::move(pages)) {}
  void provider_setup() const override {}
  // Logs the key before the lookup, so misses are recorded too; this is what lets the tests see
  // the exact fallback order.
  std::optional<std::string> get_asset(std::string_view key) const override {
    asked.emplace_back(key);
    const auto found = pages_.find(key);
    if (found == pages_.end()) return std::nullopt;
    return found->second;
  }
  // Mutable because get_asset is const; tests clear it between addresses to check each one alone.
  mutable std::vector<std::string> asked;

 private:
  std::map<std::string, std::string, std::less<>> pages_;
};

std::string header(const page_response& r, std::string_view name) {
  for (const auto& [key, value] : r.headers)
    if (key == name) return value;
  return "<none>";
}

TEST(PageServing, RequestPathTable) {
  struct row {
    std::string address, path;
  };
  // Rows show the rules. Query and fragment are cut at the first ? or #, and one trailing slash is
  // dropped ("a//" keeps "a/"). An empty path becomes index.html, and only the origin's own slash
  // is removed ("//x" gives "/x"). Percent escapes decode while "+" stays, malformed escapes stay
  // as written, and a decoded byte that is not valid UTF-8 becomes U+FFFD.
  for (const row& r : std::vector<row>{
           {"vandrel://localhost/loading.html", "loading.html"},
           {"vandrel://localhost/error.html?url=https%3A%2F%2Fx", "error.html"},
           {"vandrel://localhost/error.html#top?x", "error.html"},
           {"vandrel://localhost/a/b/", "a/b"},
           {"vandrel://localhost/a//", "a/"},
           {"vandrel://localhost", "index.html"},
           {"vandrel://localhost/", "index.html"},
           {"vandrel://localhost/?x=1", "index.html"},
           {"vandrel://localhost//x", "/x"},
           {"vandrel://localhost/%E5%B7%A5%E4%BD%9C.html", "工作.html"},
           {"vandrel://localhost/a%20b+c", "a b+c"},
           {"vandrel://localhost/%zz%4", "%zz%4"},
           {"vandrel://localhost/%FF.html", "\xEF\xBF\xBD.html"},
           {"/loading.html", "loading.html"},
       }) {
    EXPECT_EQ(page_request_path(r.address, origin), r.path) << r.address;
  }
}

TEST(PageServing, AssetKeyTable) {
  struct row {
    std::string path, key;
  };
  // A leading slash is added unless present. Backslashes become slashes, runs of slashes collapse
  // and a trailing slash is dropped, so "a\\b" and "a//b" both give "/a/b". A "." segment is kept,
  // and the empty path gives "/".
  for (const row& r : std::vector<row>{{"loading.html", "/loading.html"},
                                       {"/loading.html", "/loading.html"},
                                       {"a/b/", "/a/b"},
                                       {"a\\b", "/a/b"},
                                       {"a//b", "/a/b"},
                                       {"./a", "/./a"},
                                       {"", "/"},
                                       {"/", "/"},
                                       {"index.html", "/index.html"},
                                       {"loading/index.html", "/loading/index.html"}}) {
    EXPECT_EQ(asset_key_for(r.path), r.key) << '"' << r.path << '"';
  }
}

// With an empty source the four keys show the fallback order for "docs": as given, with ".html",
// as a directory index, then the root index. The 500 body names the decoded path, not a key.
TEST(PageServing, TriesThePathThenHtmlThenIndexThenTheRootIndex) {
  map_assets assets(std::map<std::string, std::string, std::less<>>{});
  const page_response r = serve_app_page(assets, "vandrel://localhost/docs", origin);
  EXPECT_EQ(assets.asked,
            (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: docs");
}

TEST(PageServing, ServesThePagesWithOriginHeader) {
  const context::asset_provider provider(context::make_embedded_page_table());
  const auto loading = provider.get_asset("/loading.html");
  const auto error = provider.get_asset("/error.html");
  struct row {
    std::string address;
    const std::optional<std::string>* body;
  };
  // A missing extension or a trailing slash still finds loading.html through the fallbacks, and a
  // percent-escaped letter is decoded before lookup.
  for (const row& r :
       std::vector<row>{{"vandrel://localhost/loading.html", &loading},
                        {"vandrel://localhost/loading", &loading},
                        {"vandrel://localhost/loading/", &loading},
                        {"vandrel://localhost/error.html?url=x", &error},
                        {"vandrel://localhost/error.html?url=https%3A%2F%2Fa#b", &error},
                        {"vandrel://localhost/%65rror.html", &error}}) {
    const page_response response = serve_app_page(provider, r.address, origin);
    EXPECT_EQ(response.status, 200) << r.address;
    EXPECT_EQ(response.content_type, "text/html") << r.address;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << r.address;
    // Only one header is sent, the origin in Access-Control-Allow-Origin.
    EXPECT_EQ(response.headers.size(), 1u) << "no other headers, no CSP";
    EXPECT_EQ(response.body, **r.body) << r.address;
  }
}

TEST(PageServing, UnknownPathsGetTheNotFoundAnswer) {
  const context::asset_provider provider(context::make_embedded_page_table());
  struct row {
    std::string address, body;
  };
  // Lookup is case-sensitive ("Loading.html" misses). The root falls through to index.html, which
  // the embedded table does not answer.
  for (const row& r : std::vector<row>{
           {"vandrel://localhost", "asset not found: index.html"},
           {"vandrel://localhost/", "asset not found: index.html"},
           {"vandrel://localhost/Loading.html", "asset not found: Loading.html"},
           {"vandrel://localhost/missing.js?x=1", "asset not found: missing.js"},
           {"vandrel://localhost/%E5%B7%A5", "asset not found: 工"},
       }) {
    const page_response response = serve_app_page(provider, r.address, origin);
    EXPECT_EQ(response.status, 500) << r.address;
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(response.body, r.body);
  }
}

TEST(PageServing, PathsThatTryToLeaveTheOriginAreRefusedUnasked) {
  // Even a source that would answer every key is never asked for these.
  map_assets assets({{"/etc/passwd", "root"}, {"/../etc/passwd", "root"}, {"/index.html", "i"}});
  // Covers parent steps written plainly, percent-encoded in either case, with encoded or literal
  // backslashes, and an encoded NUL byte.
  for (const char* address :
       {"vandrel://localhost/../etc/passwd", "vandrel://localhost/a/../../etc/passwd",
        "vandrel://localhost/%2e%2e/etc/passwd", "vandrel://localhost/%2E%2E%2Fetc%2Fpasswd",
        "vandrel://localhost/..%5cetc%5cpasswd", "vandrel://localhost/a\\..\\..\\etc",
        "vandrel://localhost/loading.html%00.png", "vandrel://localhost/.."}) {
    // Cleared per address so an empty log proves this address alone caused no lookup.
    assets.asked.clear();
    const page_response r = serve_app_page(assets, address, origin);
    EXPECT_EQ(r.status, 500) << address;
    EXPECT_TRUE(r.body.starts_with("asset not found: ")) << address;
    EXPECT_TRUE(assets.asked.empty()) << address;
  }
  // A dot run that is not a parent step is an ordinary name.
  map_assets named(
      std::map<std::string, std::string, std::less<>>{{"/a..b.html", "<!doctype html>x"}});
  // "a..b" is found as "/a..b.html" through the ".html" fallback.
  EXPECT_EQ(serve_app_page(named, "vandrel://localhost/a..b", origin).status, 200);
}

TEST(PageServing, SniffsContentAndFallsBackOnTheExtension) {
  // Content decides first: blanks before a doctype give text/html even for a .txt name, and the
  // PNG signature gives image/png for .bin. Only without a matching signature does the extension
  // choose, and a name with no extension is application/octet-stream.
  map_assets assets({{"/page.txt", "  <!DOCTYPE html><p>x"},
                     {"/app.js", "console.log(1)"},
                     {"/style.css", "body{}"},
                     {"/logo.bin", std::string("\x89PNG\r\n\x1a\n....", 12)},
                     {"/blob", "plain bytes"},
                     {"/data.json", "{\"a\":1}"}});
  struct row {
    std::string path, type;
  };
  for (const row& r : std::vector<row>{{"page.txt", "text/html"},
                                       {"app.js", "text/javascript"},
                                       {"style.css", "text/css"},
                                       {"logo.bin", "image/png"},
                                       {"blob", "application/octet-stream"},
                                       {"data.json", "application/json"}}) {
    // Built as origin plus "/" plus path, so each lookup sees the same form as a real page
    // request.
    const page_response response =
        serve_app_page(assets, std::string(origin) + "/" + r.path, origin);
    EXPECT_EQ(response.status, 200) << r.path;
    EXPECT_EQ(response.content_type, r.type) << r.path;
  }
}

}  // namespace
}  // namespace vandrel::platform
