/*
 * Parses and orders semantic versions. Parsing first splits off the build metadata at the first
 * "+", then the pre-release at the first "-" of what remains. It then requires exactly three
 * dot-separated numbers. Ordering compares the numbers, then ranks a release above its
 * pre-releases, then compares identifier lists. The full operator<=> adds build metadata only as
 * the last tie-breaker.
 */
#include "context/semantic_version.h"

#include <algorithm>

namespace vandrel::context {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_digit); }

// Rejects empty or non-digit text, multi-digit text starting with 0 such as "007", and values
// beyond 64 bits; "42" builds as 4 * 10 + 2.
result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty() || !all_digits(part))
    return fail("invalid " + std::string(what) + " number: \"" + std::string(part) + "\"");
  if (part.size() > 1 && part[0] == '0')
    return fail(std::string(what) + " number has a leading zero: \"" + std::string(part) + "\"");
  std::uint64_t value = 0;
  for (char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying so the value never wraps: value * 10 + digit fits exactly when
    // value is at most (max - digit) / 10 in integer division.
    if (value > (UINT64_MAX - digit) / 10)
      return fail(std::string(what) + " number is too large: \"" + std::string(part) + "\"");
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers: none empty, only [0-9A-Za-z-]; numeric ones of a
// pre-release carry no leading zero.
result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = text.find('.', at);
    // With no dot left, npos as the length takes the rest of the text.
    const std::string_view part = text.substr(at, dot == std::string_view::npos ? dot : dot - at);
    if (part.empty()) return fail("empty identifier in \"" + std::string(text) + "\"");
    if (!std::ranges::all_of(part, is_identifier_char))
      return fail("invalid identifier \"" + std::string(part) + "\"");
    // Only pre-release identifiers are checked for leading zeros; a build identifier such as "001"
    // passes.
    if (pre_release && part.size() > 1 && part[0] == '0' && all_digits(part))
      return fail("pre-release number has a leading zero: \"" + std::string(part) + "\"");
    out.emplace_back(part);
    // A trailing dot leaves an empty last part, which fails above, so "alpha." is rejected.
    if (dot == std::string_view::npos) return out;
    at = dot + 1;
  }
}

// Numeric identifiers compare as numbers (no leading zeros, so by length first),
// rank below alphanumeric ones, which compare byte-wise.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // Mixed kinds: a numeric identifier always ranks lower, so "2" < "alpha".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  // When every shared position ties, the longer list ranks higher: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering precedence(const semantic_version& a, const semantic_version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above every pre-release of the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return compare_lists(a.pre_release, b.pre_release);
}

std::strong_ordering semantic_version::operator<=>(const semantic_version& other) const {
  if (auto c = precedence(*this, other); c != 0) return c;
  // Reached only when precedence ties, so "1.0.0+a" < "1.0.0+b" although both have the precedence
  // of 1.0.0.
  return compare_lists(build, other.build);
}

result<semantic_version> parse_semantic_version(std::string_view text) {
  semantic_version version;
  std::string_view core = text;
  // The "+" is split off before looking for "-" because build metadata may contain hyphens, as in
  // "1.0.0+build-7".
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), false);
    if (!build) return fail("invalid build metadata: " + build.error().message);
    version.build = std::move(*build);
    core = text.substr(0, plus);
  }
  // The first "-" starts the pre-release, and later hyphens belong to its identifiers:
  // "1.0.0-rc-1" has the single identifier "rc-1".
  const std::size_t minus = core.find('-');
  if (minus != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(minus + 1), true);
    if (!pre) return fail("invalid pre-release: " + pre.error().message);
    version.pre_release = std::move(*pre);
    core = core.substr(0, minus);
  }

  const std::size_t dot1 = core.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || core.find('.', dot2 + 1) != std::string_view::npos)
    return fail("expected MAJOR.MINOR.PATCH: \"" + std::string(text) + "\"");
  auto major = parse_number(core.substr(0, dot1), "major");
  if (!major) return std::unexpected(major.error());
  // dot2 - dot1 - 1 is the minor part's length; "1..3" gives an empty minor, which parse_number
  // rejects.
  auto minor = parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(core.substr(dot2 + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace vandrel::context
