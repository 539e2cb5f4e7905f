#include "context/label_pattern.h"

#include <cstddef>

#include "platform/text.h"

namespace vandrel::context {
namespace {

// Bytes that are not part of a well-formed sequence become values past the
// Unicode range, so that they match only themselves.
constexpr char32_t STRAY_BYTE_BASE = 0x110000;

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const platform::utf8_sequence next = platform::read_utf8_sequence(s, i);
    if (next.code_point) {
      out.push_back(*next.code_point);
      i += next.length;
    } else {
      // One byte at a time, whatever the sequence's maximal subpart.
      out.push_back(STRAY_BYTE_BASE + static_cast<unsigned char>(s[i]));
      ++i;
    }
  }
  return out;
}

constexpr bool is_separator(char32_t c) { return c == U'/' || c == U'\\'; }

bool same_char(char32_t a, char32_t b) { return a == b || (is_separator(a) && is_separator(b)); }

bool in_ranges(const label_pattern::char_list& list, char32_t c) {
  for (const auto& [from, to] : list.ranges) {
    if (c >= from && c <= to) return true;
  }
  return false;
}

bool list_accepts(const label_pattern::char_list& list, char32_t c) {
  bool member = in_ranges(list, c);
  if (!member && is_separator(c)) member = in_ranges(list, c == U'/' ? U'\\' : U'/');
  return member != list.negated;
}

// One character against one token that is not "*".
bool accepts(const label_pattern::token& token, char32_t c) {
  if (const auto* lit = std::get_if<label_pattern::literal>(&token)) return same_char(lit->c, c);
  if (std::holds_alternative<label_pattern::any_char>(token)) return true;
  return list_accepts(std::get<label_pattern::char_list>(token), c);
}

}  // namespace

result<label_pattern> compile_label_pattern(std::string_view text) {
  const auto chars = code_points(text);
  label_pattern pattern;
  pattern.text = std::string(text);
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'?') {
      pattern.tokens.emplace_back(label_pattern::any_char{});
      ++i;
    } else if (c == U'*') {
      // A run of stars means what one star means.
      if (pattern.tokens.empty() ||
          !std::holds_alternative<label_pattern::any_run>(pattern.tokens.back())) {
        pattern.tokens.emplace_back(label_pattern::any_run{});
      }
      ++i;
    } else if (c == U'[') {
      label_pattern::char_list list;
      std::size_t j = i + 1;
      if (j < chars.size() && chars[j] == U'!') {
        list.negated = true;
        ++j;
      }
      const std::size_t first = j;
      bool closed = false;
      while (j < chars.size()) {
        if (chars[j] == U']' && j > first) {
          closed = true;
          break;
        }
        const char32_t from = chars[j];
        if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
          const char32_t to = chars[j + 2];
          if (to < from) return fail("reversed range in label pattern: " + std::string(text));
          list.ranges.emplace_back(from, to);
          j += 3;
        } else {
          list.ranges.emplace_back(from, from);
          ++j;
        }
      }
      if (!closed) return fail("unclosed character list in label pattern: " + std::string(text));
      pattern.tokens.emplace_back(std::move(list));
      i = j + 1;
    } else {
      pattern.tokens.emplace_back(label_pattern::literal{c});
      ++i;
    }
  }
  return pattern;
}

bool label_matches(const label_pattern& pattern, std::string_view label) {
  const auto chars = code_points(label);
  const auto& tokens = pattern.tokens;
  std::size_t t = 0, c = 0;
  // Where the last "*" was and how much of the label it has taken so far:
  // on a mismatch it takes one more character and matching resumes after it.
  std::size_t star_token = tokens.size(), star_char = 0;
  while (c < chars.size()) {
    if (t < tokens.size() && std::holds_alternative<label_pattern::any_run>(tokens[t])) {
      star_token = t++;
      star_char = c;
    } else if (t < tokens.size() && accepts(tokens[t], chars[c])) {
      ++t;
      ++c;
    } else if (star_token < tokens.size()) {
      t = star_token + 1;
      c = ++star_char;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && std::holds_alternative<label_pattern::any_run>(tokens[t])) ++t;
  return t == tokens.size();
}

}  // namespace vandrel::context
