// The decoded local pages carry their texts, hooks and settings exactly, and
// reach for nothing outside themselves.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "context/asset_provider.h"
#include "context/embedded_page_table.h"

namespace vandrel::context {
namespace {

// Builds a new provider over a fresh embedded page table on each call. A missing key yields "",
// which the tests reject through ASSERT_FALSE(html.empty()).
std::string page(const char* key) {
  const asset_provider provider(make_embedded_page_table());
  return provider.get_asset(key).value_or("");
}

// Counts occurrences, resuming one byte past each hit so that overlapping ones count too; "aa" in
// "aaa" counts 2.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void expect_self_contained(const std::string& html) {
  // Each marker is a way for a page to load or call something outside itself: external resources,
  // frames, network requests, or calls to the host.
  for (const char* reach : {"src=", "href=", "url(", "@import", "<link", "<iframe", "fetch(",
                            "XMLHttpRequest", "__TAURI", "invoke("})
    EXPECT_EQ(html.find(reach), std::string::npos) << reach;
}

TEST(LoadingPage, HasItsDocumentSettingsAndTexts) {
  const std::string html = page("/loading.html");
  ASSERT_FALSE(html.empty());
  for (const char* part :
       {"<!DOCTYPE html>", "<html lang=\"zh-CN\">", "<meta charset=\"UTF-8\"",
        "content=\"width=device-width, initial-scale=1.0\"", "<title>QorvanTessary</title>",
        "<h1>QorvanTessary</h1>", "<p id=\"msg\">正在打开工作区…</p>",
        "<div class=\"hint\" id=\"hint\">首次加载会稍慢一点，请稍候</div>",
        "<div class=\"card\" role=\"status\" aria-live=\"polite\">",
        "<div class=\"logo\" aria-hidden=\"true\">",
        "<div class=\"bar\" aria-hidden=\"true\"><i></i></div>",
        "viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2.2\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\"",
        "d=\"M14.7 6.3a1 1 0 0 0 0 1.4l1.6 1.6a1 1 0 0 0 1.4 0l3.77-3.77a6 6 0 0 1-7.94 "
        "7.94l-6.91 6.91a2.12 2.12 0 0 1-3-3l6.91-6.91a6 6 0 0 1 7.94-7.94l-3.76 3.76z\"",
        "font-weight: 750;", "animation: slide 1.05s ease-in-out infinite;",
        "transform: translateX(-120%);", "transform: translateX(320%);", "--brand: #2563eb;",
        "linear-gradient(145deg, #3b82f6, #1d4ed8)"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  // The hook is the page's only global, and it sets plain text only.
  EXPECT_EQ(count(html, "window.__vandrelSetStatus = function (text, hint)"), 1u);
  // There is a single script block and no innerHTML, so the status hook can only set text.
  EXPECT_EQ(count(html, "<script>"), 1u);
  EXPECT_EQ(html.find("innerHTML"), std::string::npos);
  EXPECT_NE(html.find("typeof hint === \"string\""), std::string::npos);
  // Exactly the two ids of the page.
  EXPECT_EQ(count(html, " id=\""), 2u);
  expect_self_contained(html);
}

TEST(ErrorPage, HasItsDocumentSettingsAndTexts) {
  const std::string html = page("/error.html");
  ASSERT_FALSE(html.empty());
  for (const char* part :
       {"<!DOCTYPE html>", "<html lang=\"zh-CN\">", "<meta charset=\"utf-8\"",
        "content=\"width=device-width, initial-scale=1\"",
        "<title>QorvanTessary · 无法连接</title>", "<h1>无法连接到Tessary</h1>",
        "<p>网络不可达或服务暂时不可用。请检查网络后重试，或退出应用。</p>",
        "<button type=\"button\" class=\"primary\" id=\"retry\">重试</button>",
        "<button type=\"button\" id=\"exit\">退出</button>", "<div class=\"actions\">",
        "color-scheme: light;", "font-weight: 650;", "outline: 2px solid var(--accent);",
        "outline-offset: 2px;", "width: min(420px, calc(100% - 48px));",
        "new URLSearchParams(window.location.search).get(\"url\")",
        "/^https?:\\/\\//i.test(target)", "window.location.replace(target)",
        "window.location.href = \"vandrel://quit\""}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  // The script keeps its names inside a function of its own.
  EXPECT_NE(html.find("<script>\n    (function () {"), std::string::npos);
  EXPECT_EQ(count(html, " id=\""), 2u);
  EXPECT_EQ(html.find("box-shadow"), std::string::npos);  // the card has no shadow
  expect_self_contained(html);
}

TEST(ErrorPage, RetryPatternAcceptsOnlyHttpAddresses) {
  // The page's own pattern, run with the same rules (ECMAScript, ignoring case).
  const std::regex retry("^https?:\\/\\/", std::regex::ECMAScript | std::regex::icase);
  for (const char* yes : {"http://a", "https://a/b?c", "HTTPS://X", "hTtP://"})
    EXPECT_TRUE(std::regex_search(yes, retry)) << yes;
  // The pattern is anchored and exact, so a leading space, a single slash or an extra 's' each
  // fail, as do other schemes and the quit address.
  for (const char* no : {"", " https://a", "ftp://a", "file:///etc", "javascript:alert(1)",
                         "https:/a", "httpss://a", "vandrel://quit"})
    EXPECT_FALSE(std::regex_search(no, retry)) << no;
}

}  // namespace
}  // namespace vandrel::context
