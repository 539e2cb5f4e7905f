/*
 * Tests the glob-style label matcher in three parts: a table of pattern and label pairs, compile
 * failures for malformed bracket lists, and a cost check for many stars. Each pattern is compiled
 * with compile_label_pattern, must keep its source text, and is then run against a label with
 * label_matches. The rows fix case sensitivity and whole-label matching. They also fix '?' taking
 * one character rather than one byte, bracket ranges and negation, and '/' and '\' matching each
 * other.
 */
#include "context/label_pattern.h"

#include <gtest/gtest.h>

namespace vandrel::context {
namespace {

TEST(LabelPattern, Matching) {
  struct row {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const row rows[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main1", false},
      {"main", "mai", false},
      {"main", "", false},
      {"main", " main", false},
      {"[m]ain", "main", true},
      {"[m]ain", "Main", false},
      {"m?in", "main", true},
      {"m?in", "moin", true},
      {"m?in", "min", false},
      {"m?in", "maain", false},
      {"*", "", true},
      {"*", "main", true},
      {"*", "a/b\\c", true},
      {"", "", true},
      {"", "main", false},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*main", "my-main", true},
      {"*main", "main-2", false},
      {"m*n", "mn", true},
      {"m*n", "mainn", true},
      {"m*n", "mainx", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**", "anything", true},
      {"?", "", false},
      {"?", "\xC3\xA9", true},  // one character of two bytes
      {"??", "\xC3\xA9", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[a-cx-z]", "y", true},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "bx", false},
      {"[!m]ain", "main", false},
      {"[!m]ain", "Main", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[-a]", "-", true},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"main/one", "main\\one", true},
      {"main\\one", "main/one", true},
      {"main/one", "main/one", true},
      {"main/one", "main|one", false},
      {"a[/]b", "a\\b", true},
      {"a[\\]b", "a/b", true},
      {"a[!/]b", "a\\b", false},
      {"win-*", "win-\xE4\xB8\xBB", true},
      {"\xE4\xB8\xBB", "\xE4\xB8\xBB", true},
      {"\xE4\xB8\xBB", "\xE4\xB8\xBC", false},
  };
  for (const auto& r : rows) {
    // The trace names both strings, so a failing row can be told apart from the others in the
    // output.
    SCOPED_TRACE(std::string("pattern \"") + r.pattern + "\" label \"" + r.label + "\"");
    const auto pattern = compile_label_pattern(r.pattern);
    // Every row's pattern is well formed, so a compile failure is reported as such rather than as
    // a wrong match. ASSERT inside the loop ends the whole test at the first one.
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->text, r.pattern);
    EXPECT_EQ(label_matches(*pattern, r.label), r.matches);
  }
}

TEST(LabelPattern, MalformedListsDoNotCompile) {
  for (const char* text : {"[", "[abc", "ma[in", "[!", "[]", "[!]", "[z-a]"}) {
    const auto pattern = compile_label_pattern(text);
    ASSERT_FALSE(pattern) << text;
    // The error message must quote the rejected text; for "ma[in" the message contains "ma[in".
    EXPECT_NE(pattern.error().message.find(text), std::string::npos);
  }
}

// A long run of stars against a long label that fails at its end: the
// matcher must not explode.
TEST(LabelPattern, ManyStarsStayCheap) {
  const auto pattern = compile_label_pattern("*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  // No run of 'a' ends in 'b', so the last literal fails however the label is split among the nine
  // stars. A matcher that retried every split would take time growing like a power of the label
  // length.
  EXPECT_FALSE(label_matches(*pattern, std::string(2000, 'a')));
  EXPECT_TRUE(label_matches(*pattern, std::string(2000, 'a') + "b"));
}

}  // namespace
}  // namespace vandrel::context
