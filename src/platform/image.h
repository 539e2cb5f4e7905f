// A plain pixel image: rows top to bottom, pixels left to right, 4 bytes each in
// red, green, blue, alpha order.
#pragma once

#include <cstdint>
#include <vector>

namespace vandrel::platform {

struct rgba_image {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const rgba_image&) const = default;
};

}  // namespace vandrel::platform
