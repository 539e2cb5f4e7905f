// Glob patterns over window and webview labels: "?" one character, "*" any run
// (the empty one too), "[...]" one character of a list of characters and
// ranges, "[!...]" one character outside it, anything else itself. A label
// matches when the whole label is consumed by the whole pattern; letters are
// compared case-sensitively and "/" and "\" count as the same character.
// Characters are Unicode code points of the UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace vandrel::context {

struct label_pattern {
  struct literal {
    char32_t c;
  };
  struct any_char {};
  struct any_run {};
  struct char_list {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // single characters as c..c
  };
  using token = std::variant<literal, any_char, any_run, char_list>;

  std::string text;
  std::vector<token> tokens;
};

// Fails on a "[" without its closing "]" and on a range whose ends are reversed.
// A "]" right after "[" or "[!" is a member of the list; so is a "-" first or last.
result<label_pattern> compile_label_pattern(std::string_view text);

bool label_matches(const label_pattern& pattern, std::string_view label);

}  // namespace vandrel::context
