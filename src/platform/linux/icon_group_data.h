// The application icon group, compiled in at build time (tools/make_icon.cpp):
// the bytes of an .ico file with PNG images.
#pragma once

#include <cstdint>
#include <span>

namespace vandrel::platform {

std::span<const std::uint8_t> application_icon_group();

}  // namespace vandrel::platform
