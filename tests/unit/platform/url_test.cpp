/*
 * Checks parse_url: the href it writes out, the scheme, the host from url_host, the refusal of
 * text that is no absolute address, and that converting international host names does not depend
 * on the process locale.
 */
#include "platform/url.h"

#include <clocale>

#include <gtest/gtest.h>

namespace vandrel::platform {
namespace {

TEST(ParseUrl, NormalisesAsTheHttpClientSendsIt) {
  // The cases show the normal form. Scheme and http(s) host are lower-cased, and an empty path
  // becomes "/". Spaces are %20 in the path but "+" in the query, and non-ASCII is percent-encoded
  // UTF-8. An empty query before a fragment is dropped, and a file URL has no host.
  const struct {
    std::string text;
    std::string href;
    std::string scheme;
    std::optional<std::string> host;
  } cases[] = {
      {"HTTPS://Work.Example.COM/Vandrel/", "https://work.example.com/Vandrel/", "https",
       "work.example.com"},
      {"http://h:8080", "http://h:8080/", "http", "h"},
      {"http://h/a b?c d", "http://h/a%20b?c+d", "http", "h"},
      {"http://h/ü?ä", "http://h/%c3%bc?%c3%a4", "http", "h"},
      {"https://Bücher.Example/", "https://xn--bcher-kva.example/", "https",
       "xn--bcher-kva.example"},
      {"http://h/p?#frag", "http://h/p#frag", "http", "h"},
      {"http://u:p@h/", "http://u:p@h/", "http", "h"},
      {"http://[::1]:81/", "http://[::1]:81/", "http", "[::1]"},
      // Other schemes parse too; their host keeps its case.
      {"FTP://Files.Example/x", "ftp://Files.Example/x", "ftp", "Files.Example"},
      {"vandrel://quit", "vandrel://quit/", "vandrel", "quit"},
      {"file:///tmp/x", "file:///tmp/x", "file", std::nullopt},
  };
  for (const auto& c : cases) {
    result<url> parsed = parse_url(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->href, c.href) << c.text;
    EXPECT_EQ(parsed->scheme, c.scheme) << c.text;
    EXPECT_EQ(url_host(*parsed), c.host) << c.text;
    // Writing out is stable: the href parses to itself.
    EXPECT_EQ(parse_url(parsed->href).value_or(url{}).href, parsed->href) << c.text;
  }
}

TEST(ParseUrl, RefusesTextThatIsNoAddress) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL in the last entry; as a plain char literal the text would
  // end before it.
  for (const std::string& text : {""s, "a b/ü"s, "example.com/path"s, " http://h/"s, "http://"s,
                                  "mailto:x@y"s, "http://h/\0x"s}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
}

TEST(ParseUrl, DoesNotDependOnTheProcessLocale) {
  // The ASCII form of international names must not need a UTF-8 process locale.
  const char* const before = std::setlocale(LC_ALL, nullptr);
  // Copied because the string setlocale returns may be overwritten by the next setlocale call.
  const std::string saved = before != nullptr ? before : "C";
  std::setlocale(LC_ALL, "C");
  result<url> parsed = parse_url("http://Ünï.example/");
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->host, "xn--n-nga1b.example");
}

}  // namespace
}  // namespace vandrel::platform
