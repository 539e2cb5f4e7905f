// Decoding of Brotli streams (RFC 7932).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vandrel::platform {

// Decodes one complete stream. Nothing on any decoding error, or when the
// input ends before the stream does.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stored);

}  // namespace vandrel::platform
