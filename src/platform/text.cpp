/*
 * Reads UTF-8 one sequence at a time and builds whitespace trimming, validation and repair on that
 * reader, plus a Z85 encoder. read_utf8_sequence checks the lead byte and narrows the allowed
 * range of the second byte. That rejects overlong forms, surrogates and values past U+10FFFF at
 * the point they begin. An ill-formed sequence yields its maximal subpart length, so callers can
 * always advance by the returned length and never loop in place. to_valid_utf8 turns each such
 * subpart into one U+FFFD. is_valid_utf8 and trim_whitespace stop at the first one.
 */
#include "platform/text.h"

#include <array>
#include <cstdint>

namespace vandrel::platform {
namespace {

// Tests a decoded code point, not a raw byte, so 0x85 or 0xA0 counts only once decoded; as a lone
// byte it is a continuation byte that the reader rejects.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// Example: E2 82 AC gives 0x2 from the lead, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) |
// 0x2C = 0x20AC, length 3.
utf8_sequence read_utf8_sequence(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t value;
  // The range of the second byte; every later one is 80..BF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {std::nullopt, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // A sequence cut off by the end of the text covers the bytes read so far: E2 82 as the last
    // two bytes gives no code point and length 2, so one U+FFFD.
    if (at + i >= text.size()) return {std::nullopt, i};
    const auto next = static_cast<unsigned char>(text[at + i]);
    // E0 80: the second byte is below A0, so the length is 1 and the 80 is then read as its own
    // ill-formed byte, giving two replacements.
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {std::nullopt, i};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const utf8_sequence next = read_utf8_sequence(text, begin);
    if (!next.code_point || !is_white_space(*next.code_point)) break;
    begin += next.length;
  }
  std::size_t end = text.size();
  // Example: text ending in C2 A0 steps back from A0 to C2, reads U+00A0 with length 2 equal to
  // end - start, and moves end before it.
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const utf8_sequence last = read_utf8_sequence(text, start);
    // The length check stops at a code point that does not end exactly at end, such as a stray
    // trailing continuation byte.
    if (!last.code_point || last.length != end - start || !is_white_space(*last.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const utf8_sequence next = read_utf8_sequence(bytes, at);
    if (!next.code_point) return false;
    at += next.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const utf8_sequence next = read_utf8_sequence(bytes, at);
    if (next.code_point)
      out.append(bytes.substr(at, next.length));
    else
      out.append("\xEF\xBF\xBD");
    at += next.length;
  }
  return out;
}

std::string z85_encode(std::string_view bytes) {
  static constexpr std::string_view alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Bytes are read big-endian and the digits written from the last slot back; 00 00 00 01 gives
  // alphabet[0] four times, then alphabet[1]. Five base-85 digits always suffice, since 85^5
  // exceeds 2^32.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    std::array<char, 5> chunk;
    for (int i = 4; i >= 0; --i) {
      chunk[i] = alphabet[value % 85];
      value /= 85;
    }
    out.append(chunk.data(), chunk.size());
  }
  return out;
}

}  // namespace vandrel::platform
