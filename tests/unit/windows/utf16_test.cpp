// The UTF-16 side of the layer's UTF-8 contract, and the hand-off payload of
// a launch whose directory and arguments come from the system as UTF-16.
#include <gtest/gtest.h>

#include "platform/windows/wide.h"
#include "shell/single_instance.h"

namespace vandrel::platform {
namespace {

TEST(Utf16, ConvertsBothWaysWithReplacementForWhatIsNotText) {
  const struct {
    std::wstring wide;
    std::string utf8;
    bool valid;
  } cases[] = {
      {L"", "", true},
      {L"plain", "plain", true},
      {L"\u00fcn\u00ef \u6587\u4ef6", "\xc3\xbcn\xc3\xaf \xe6\x96\x87\xe4\xbb\xb6", true},
      {L"\xd83d\xde00", "\xf0\x9f\x98\x80", true},           // a pair: U+1F600
      {L"a\xd83dz", "a\xef\xbf\xbdz", false},                // a lone high surrogate
      {L"a\xde00z", "a\xef\xbf\xbdz", false},                // a lone low surrogate
      {L"\xde00\xd83d", "\xef\xbf\xbd\xef\xbf\xbd", false},  // a pair in the wrong order
      {L"end\xd83d", "end\xef\xbf\xbd", false},              // cut off at the end
      {std::wstring(L"nul\0in", 6), std::string("nul\0in", 6), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(is_valid_utf16(c.wide), c.valid) << c.utf8;
    if (c.valid) {
      EXPECT_EQ(to_wide(c.utf8), c.wide) << c.utf8;
    }
  }
  // Bytes that are not UTF-8 become U+FFFD on the way to the system.
  EXPECT_EQ(to_wide("bad \xff byte"), L"bad \xfffd byte");
  EXPECT_EQ(to_wide("\xed\xa0\x80"), L"\xfffd\xfffd\xfffd");  // an encoded surrogate
}

TEST(HandoffFromUtf16, DirectoryAndArgumentsArriveAsTheyWereWithFffdForLoneSurrogates) {
  const std::wstring cwd = L"C:\\Arbeit \u00fc \u6587\u4ef6";
  const std::vector<std::wstring> args = {L"C:\\app\\qorvantessary.exe", L"plain", L"",
                                          L"bad \xd800 half", L"a|b"};
  std::vector<std::string> utf8_args;
  for (const std::wstring& arg : args) utf8_args.push_back(to_utf8(arg));
  const std::string payload = shell::encode_handoff_payload(to_utf8(cwd), utf8_args);

  const auto launch = shell::decode_handoff_payload(shell::HANDOFF_KIND, payload);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->cwd, "C:\\Arbeit \xc3\xbc \xe6\x96\x87\xe4\xbb\xb6");
  const std::vector<std::string> expected = {"C:\\app\\qorvantessary.exe", "plain", "",
                                             "bad \xef\xbf\xbd half", "a|b"};
  EXPECT_EQ(launch->args, expected);
  // No terminator: the payload ends with the last argument.
  EXPECT_EQ(payload.back(), 'b');
}

TEST(HandoffFromUtf16, TheOlderFormIsSplitAtBarsUpToItsFirstNul) {
  const std::string payload = to_utf8(L"C:\\w\u00fc|one|two") + std::string("\0ignored|x", 10);
  const auto launch = shell::decode_handoff_payload(shell::LEGACY_HANDOFF_KIND, payload);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->cwd, "C:\\w\xc3\xbc");
  EXPECT_EQ(launch->args, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace vandrel::platform
