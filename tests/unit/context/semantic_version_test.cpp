/*
 * Tests parse_semantic_version against the Semantic Versioning grammar and order. It covers core
 * numbers, dot-separated pre-release and build identifiers, the 64-bit limit and rejected forms.
 * It also checks the two comparisons: precedence ignores build metadata, while the operators give
 * a total order that still tells apart versions differing only in build.
 */
#include "context/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrel::context {
namespace {

TEST(SemanticVersion, ParsesTheProgramsVersion) {
  auto v = parse_semantic_version("0.1.2");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 2u);
  EXPECT_TRUE(v->pre_release.empty());
  EXPECT_TRUE(v->build.empty());
}

TEST(SemanticVersion, ParsesPreReleaseAndBuildMetadata) {
  auto v = parse_semantic_version("1.0.0-alpha.1.x-y+001.sha.5114f85");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"alpha", "1", "x-y"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"001", "sha", "5114f85"}));  // zeros fine here

  // The largest 64-bit unsigned value is accepted as a core number; one more, in the refused list,
  // is rejected.
  auto max = parse_semantic_version("18446744073709551615.0.0+b");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->major, 18446744073709551615u);
  EXPECT_TRUE(max->pre_release.empty());
}

// Covers leading zeros in core and numeric pre-release identifiers, too few or too many parts,
// surrounding spaces, empty identifiers, characters outside ASCII letters, digits and hyphen, a
// second '+', and a number past 64 bits.
TEST(SemanticVersion, RefusesMalformedTexts) {
  for (const char* text :
       {"",          "0",          "0.1",        "0.1.2.3",  "00.1.2",
        "0.01.2",    "0.1.02",     "v0.1.2",     " 0.1.2",   "0.1.2 ",
        "0.1.2-",    "0.1.2+",     "0.1.2-a..b", "0.1.2-01", "0.1.2-a_b",
        "0.1.2+a+b", "0.1.2+a..b", "0.-1.2",     "0.1.x",    "18446744073709551616.0.0",
        "1.2.3-é"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
  }
}

TEST(SemanticVersion, ReleaseIsAboveItsPreReleases) {
  const auto release = *parse_semantic_version("0.1.2");
  EXPECT_EQ(release, *parse_semantic_version("0.1.2"));
  // A pre-release ranks below its release even when it is numeric, as in -0, or carries build
  // metadata.
  for (const char* pre : {"0.1.2-alpha", "0.1.2-0", "0.1.2-rc.99", "0.1.2-zzz+build"}) {
    EXPECT_GT(release, *parse_semantic_version(pre)) << pre;
    EXPECT_TRUE(precedence(release, *parse_semantic_version(pre)) > 0) << pre;
  }
  EXPECT_LT(release, *parse_semantic_version("0.1.3-alpha"));
  EXPECT_GT(release, *parse_semantic_version("0.1.1"));
}

TEST(SemanticVersion, OrdersAsTheSemVerExample) {
  const std::vector<const char*> ascending{"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                           "1.1.0",       "2.0.0",         "10.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = *parse_semantic_version(ascending[i]);
    const auto b = *parse_semantic_version(ascending[i + 1]);
    EXPECT_TRUE(precedence(a, b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_LT(a, b);
  }
  // Numeric identifiers compare as numbers, however long.
  EXPECT_LT(*parse_semantic_version("1.0.0-99999999999999999999"),
            *parse_semantic_version("1.0.0-100000000000000000000"));
}

TEST(SemanticVersion, BuildMetadataDoesNotTakePartInPrecedence) {
  const auto a = *parse_semantic_version("1.0.0+a");
  const auto b = *parse_semantic_version("1.0.0+b");
  EXPECT_TRUE(precedence(a, b) == 0);
  // Equality compares build metadata too, so a and b differ although their precedence is 0.
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);  // the total order still agrees with ==
}

}  // namespace
}  // namespace vandrel::context
