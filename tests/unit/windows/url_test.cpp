// Addresses through the system's URI parser, as the probe and the navigation
// guard take them.
#include <gtest/gtest.h>

#include "platform/http.h"
#include "platform/url.h"

namespace vandrel::platform {
namespace {

TEST(WindowsParseUrl, NormalisesHostsAndRefusesWhatIsNoAddress) {
  const struct {
    std::string text;
    std::string href;
    std::string scheme;
    std::optional<std::string> host;
  } cases[] = {
      {"HTTPS://Work.Example.COM/Vandrel/", "https://work.example.com/Vandrel/", "https",
       "work.example.com"},
      {"http://h:8080", "http://h:8080/", "http", "h"},
      {"https://B\xc3\xbc"
       "cher.Example/",
       "https://xn--bcher-kva.example/", "https", "xn--bcher-kva.example"},
      {"http://u:p@h/x?q#f", "http://u:p@h/x?q#f", "http", "h"},
      {"http://us%40er:p%3Ass@127.0.0.1:81/v/?q=1", "http://us%40er:p%3Ass@127.0.0.1:81/v/?q=1",
       "http", "127.0.0.1"},
      {"http://[::1]:81/", "http://[::1]:81/", "http", "[::1]"},
  };
  for (const auto& c : cases) {
    result<url> parsed = parse_url(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->href, c.href) << c.text;
    EXPECT_EQ(parsed->scheme, c.scheme) << c.text;
    EXPECT_EQ(parsed->host, c.host) << c.text;
  }
  using namespace std::string_literals;
  for (const std::string& text : {""s, "example.com/path"s, " http://h/"s, "http://h/ "s,
                                  "http://"s, "mailto:x@y"s, "http://h/\0x"s}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
}

TEST(WindowsResolveLocation, KeepsTheBaseForRelativeLocationsOnly) {
  const url base = parse_url("http://u:p@h.example:8080/a/b?q").value();
  const struct {
    std::string location;
    std::string href;
  } cases[] = {
      {"/root", "http://u:p@h.example:8080/root"},
      {"c", "http://u:p@h.example:8080/a/c"},
      {"https://other.example/x", "https://other.example/x"},
      {"//third.example/y", "http://third.example/y"},
  };
  for (const auto& c : cases) {
    result<url> resolved = resolve_location(base, c.location);
    ASSERT_TRUE(resolved) << c.location << ": " << resolved.error().message;
    EXPECT_EQ(resolved->href, c.href) << c.location;
  }
  EXPECT_FALSE(resolve_location(base, std::string("/a\0b", 4)));
}

}  // namespace
}  // namespace vandrel::platform
