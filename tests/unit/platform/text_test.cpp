/*
 * Checks the text helpers: trimming Unicode white space at both ends of UTF-8 text, validating
 * UTF-8, replacing bad sequences with U+FFFD, and Z85 encoding. The local utf8 helper builds test
 * input from code points.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace vandrel::platform {
namespace {

// Encodes one code point as UTF-8.
std::string utf8(char32_t c) {
  std::string out;
  // Picks the length by range. For example, 0x3000 takes the three-byte branch: 0xE0|3, 0x80|0,
  // 0x80|0, giving E3 80 80.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(TrimWhitespace, RemovesEveryWhiteSpaceCodePointAtBothEnds) {
  const char32_t white_space[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                  0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                  0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                  0x2029, 0x202F, 0x205F, 0x3000};
  // Pins the table's size so an entry dropped or added by mistake fails here.
  ASSERT_EQ(std::size(white_space), 25u);
  for (char32_t c : white_space) {
    // White space also sits between the letters, so the result shows that only the ends are
    // trimmed.
    const std::string padded = utf8(c) + "a" + utf8(c) + "b" + utf8(c) + utf8(c);
    EXPECT_EQ(trim_whitespace(padded), "a" + utf8(c) + "b") << std::hex << static_cast<int>(c);
    EXPECT_EQ(trim_whitespace(utf8(c) + utf8(c)), "") << std::hex << static_cast<int>(c);
  }
}

TEST(TrimWhitespace, KeepsCodePointsThatAreNotWhiteSpace) {
  // These code points are outside the trimmed set and survive, while the space and newline around
  // them go.
  for (char32_t c : {char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}, char32_t{0x1F}}) {
    const std::string text = utf8(c) + "x" + utf8(c);
    EXPECT_EQ(trim_whitespace(" " + text + "\n"), text) << std::hex << static_cast<int>(c);
  }
}

TEST(Utf8, ValidityAndReplacement) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xBC \xE4\xB8\xAD \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));      // cut short
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(to_valid_utf8("\xE4\xB8"
                          "x"),
            "\xEF\xBF\xBDx");  // one U+FFFD for the maximal subpart
  // An encoded surrogate has no valid prefix, so each of its three bytes becomes its own U+FFFD,
  // unlike the cut-short sequence above.
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Z85, PublishedTestVector) {
  const std::string bytes = "\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B";
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  // Z85 turns every 4 bytes into 5 characters, so 16 bytes give 20.
  EXPECT_EQ(z85_encode(std::string(16, '\0')).size(), 20u);
}

}  // namespace
}  // namespace vandrel::platform
