// Text at the Win32 boundary: the layer speaks UTF-8, the "W" functions
// UTF-16. Conversions never fail: an unpaired surrogate becomes U+FFFD on the
// way to UTF-8, and bytes that are not UTF-8 become U+FFFD on the way back.
#pragma once

#include <string>
#include <string_view>

namespace vandrel::platform {

std::string to_utf8(std::wstring_view text);
std::wstring to_wide(std::string_view text);

// True when every surrogate in the text is part of a pair.
bool is_valid_utf16(std::wstring_view text);

// The system's text for an error code of GetLastError, with the code.
std::string system_error_text(unsigned long code);
// The same for the calling thread's last error.
std::string last_error_text();

}  // namespace vandrel::platform
