// Text helpers that the layer defines exactly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel::platform {

// Removes leading and trailing Unicode White_Space (25 code points; U+200B and
// U+FEFF are not among them). The input must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);

// One step of reading UTF-8 at `at`, which must lie inside `text`: a well-
// formed sequence gives its code point and length; an ill-formed one gives no
// code point and the length of its maximal subpart (at least 1), the bytes
// that one U+FFFD replaces, as the Unicode standard recommends.
struct utf8_sequence {
  std::optional<char32_t> code_point;
  std::size_t length = 1;
};
utf8_sequence read_utf8_sequence(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed UTF-8 sequence with U+FFFD (maximal subparts, as
// the Unicode standard recommends).
std::string to_valid_utf8(std::string_view bytes);

// ZeroMQ's Z85: 4 bytes to 5 characters. The input length must be a multiple of 4.
std::string z85_encode(std::string_view bytes);

}  // namespace vandrel::platform
