// Text helpers that the layer defines exactly.
#pragma once

#include <string>
#include <string_view>

namespace vandrel::platform {

// Removes leading and trailing Unicode White_Space (25 code points; U+200B and
// U+FEFF are not among them). The input must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed UTF-8 sequence with U+FFFD (maximal subparts, as
// the Unicode standard recommends).
std::string to_valid_utf8(std::string_view bytes);

// ZeroMQ's Z85: 4 bytes to 5 characters. The input length must be a multiple of 4.
std::string z85_encode(std::string_view bytes);

}  // namespace vandrel::platform
