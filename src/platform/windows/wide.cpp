// UTF-16 and UTF-8 conversions done here rather than by WideCharToMultiByte,
// whose handling of unpaired surrogates differs between Windows versions and
// Wine; and the system's error texts through FormatMessageW.
#include "platform/windows/wide.h"

#include <windows.h>

#include <cstdint>

#include "platform/text.h"

namespace vandrel::platform {
namespace {

// Writes one code point as one to four UTF-8 bytes, chosen by its size; U+00E9 gives 0xC3 0xA9.
// The four-byte branch takes any value from U+10000 up, so callers pass only code points up to
// U+10FFFF.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// A high surrogate followed by a low one is joined into one code point: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = U+1F600. Any lone surrogate becomes U+FFFD. The reserve is only a lower
// bound, as non-ASCII units take more bytes.
std::string to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                           (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, static_cast<char32_t>(unit));
    }
  }
  return out;
}

// Takes each sequence's length from its lead byte alone and reads the continuation bytes
// unchecked, so it depends on to_valid_utf8 having left only well-formed sequences. Code points
// from U+10000 up are split back into a pair: U+1F600 gives D83D DE00.
std::wstring to_wide(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  std::wstring out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    for (int k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (code >> 10));
      out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
  }
  return out;
}

// Uses the same pairing rule as to_utf8 and gives false at the first lone surrogate.
bool is_valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      ++i;
    } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
      return false;
    }
  }
  return true;
}

// FormatMessageW allocates the buffer itself, hence the pointer-to-pointer cast and the LocalFree.
// Trailing line breaks and spaces are cut, an empty text becomes "system error", and the code is
// always appended, as in "... (os error 5)".
std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = to_utf8(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "system error";
  return text + " (os error " + std::to_string(code) + ")";
}

// Must run right after the failing call, before any other Win32 call can change the thread's last
// error.
std::string last_error_text() { return system_error_text(GetLastError()); }

}  // namespace vandrel::platform
