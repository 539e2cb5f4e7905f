/*
 * Tests how a second launch's working directory and arguments are packed into a hand-off payload
 * and read back, and which names are built from an app identifier. The current form joins the
 * directory and each argument with NUL bytes and adds no terminator. Decoding depends on the
 * message kind: HANDOFF_KIND reads the NUL form, LEGACY_HANDOFF_KIND splits bar-separated text up
 * to the first NUL, and the other kinds tried yield nothing. Encoding and decoding both turn
 * invalid UTF-8 into replacement characters.
 */
#include <gtest/gtest.h>

#include "shell/single_instance.h"

namespace vandrel::shell {
namespace {

using namespace std::string_literals;

// Each name is the identifier plus a fixed suffix; the plugin tests build the lock and endpoint
// strings by hand with the same suffixes.
TEST(InstanceNames, AreTheIdentifierWithTheirSuffixes) {
  const instance_names names = instance_names_for("app.example.qtx");
  EXPECT_EQ(names.lock, "app.example.qtx-sim");
  EXPECT_EQ(names.endpoint.window_class, "app.example.qtx-sic");
  EXPECT_EQ(names.endpoint.window_name, "app.example.qtx-siw");
}

// Each case is checked both ways: `payload` must equal the encoder's exact output and must decode
// back to `cwd` and `args`.
struct payload_case {
  const char* what;
  std::string cwd;
  std::vector<std::string> args;
  std::string payload;
};

TEST(HandoffPayload, EncodesAndDecodesTheCurrentForm) {
  // The `s` suffix keeps embedded NULs: "/w\0/p"s holds five bytes, while the plain literal would
  // stop after "/w".
  const payload_case cases[] = {
      {"directory and program path", "/home/u", {"/usr/bin/qtx"}, "/home/u\0/usr/bin/qtx"s},
      {"several arguments", "/w", {"/p", "a b", "--x=1"}, "/w\0/p\0a b\0--x=1"s},
      {"empty last argument", "/w", {"/p", ""}, "/w\0/p\0"s},
      {"empty arguments in between", "/w", {"/p", "", "", "z"}, "/w\0/p\0\0\0z"s},
      {"unreadable directory", "", {"/p"}, "\0/p"s},
      {"no arguments", "/w", {}, "/w"},
      {"non-ASCII",
       "/home/用户/Café",
       {"/p", "文件.txt", "😀"},
       "/home/用户/Café\0/p\0文件.txt\0😀"s},
      {"a \"|\" is an ordinary byte", "/a|b", {"/p", "x|y"}, "/a|b\0/p\0x|y"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encode_handoff_payload(c.cwd, c.args), c.payload);
    // The round trip shows no count is needed: "/w\0/p\0" yields "/p" and an empty last argument,
    // while "/w" alone yields none.
    const auto decoded = decode_handoff_payload(HANDOFF_KIND, c.payload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->cwd, c.cwd);
    EXPECT_EQ(decoded->args, c.args);
  }
}

TEST(HandoffPayload, EmptyPayloadIsAnEmptyDirectoryAndNoArguments) {
  for (std::uint32_t kind : {HANDOFF_KIND, LEGACY_HANDOFF_KIND}) {
    const auto decoded = decode_handoff_payload(kind, "");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (second_launch{"", {}}));
  }
}

TEST(HandoffPayload, InvalidBytesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A lone continuation byte, a cut-short sequence, an encoded surrogate.
  const std::string payload =
      encode_handoff_payload("/w\x80", {"/p", "a\xE6\x96", "\xED\xA0\x80z"});
  // Each bad unit becomes its own replacement: one each for the lone byte and the cut-short pair,
  // three for the surrogate's three bytes.
  EXPECT_EQ(payload, "/w" + fffd + "\0/p\0a"s + fffd + "\0"s + fffd + fffd + fffd + "z");

  // A sender that did not clean its bytes: the receiver does it.
  const auto decoded = decode_handoff_payload(HANDOFF_KIND, "/w\xFF\0/p\0\xC3"s);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->cwd, "/w" + fffd);
  EXPECT_EQ(decoded->args, (std::vector<std::string>{"/p", fffd}));
}

TEST(HandoffPayload, LegacyFormIsSplitAtBarsUpToTheFirstNul) {
  const struct {
    const char* what;
    std::string payload;
    second_launch expected;
  } cases[] = {
      {"three texts", "/w|/p|arg", {"/w", {"/p", "arg"}}},
      {"bytes after a NUL are ignored", "/w|/p|arg\0/ignored|x"s, {"/w", {"/p", "arg"}}},
      {"NUL first", "\0/w|/p"s, {"", {}}},
      {"no bar", "/w", {"/w", {}}},
      {"empty pieces", "||", {"", {"", ""}}},
      {"invalid bytes", "/w\xFF|/p", {"/w\xEF\xBF\xBD", {"/p"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_handoff_payload(LEGACY_HANDOFF_KIND, c.payload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.expected);
  }
}

TEST(HandoffPayload, OtherKindsCarryNothing) {
  // Every kind listed here yields no value, even with a well-formed NUL payload.
  for (std::uint32_t kind : {0u, 1u, 1541u, 1544u, 0xFFFFFFFFu})
    EXPECT_FALSE(decode_handoff_payload(kind, "/w\0/p"s).has_value()) << kind;
}

}  // namespace
}  // namespace vandrel::shell
