#include "platform/window_placement.h"

#include <cmath>

namespace vandrel::platform {

physical_size to_physical(logical_size size, double scale) {
  auto pixels = [scale](double logical) {
    const double value = std::round(logical * scale);
    return value <= 0 ? std::uint32_t{0} : static_cast<std::uint32_t>(value);
  };
  return {pixels(size.width), pixels(size.height)};
}

physical_position centred_outer_position(physical_position area_origin, physical_size area_size,
                                         physical_size inner, frame_extents frame) {
  // 64-bit so that huge sizes cannot overflow before the halving.
  const std::int64_t outer_width = std::int64_t{inner.width} + frame.left + frame.right;
  const std::int64_t outer_height = std::int64_t{inner.height} + frame.top + frame.bottom;
  const std::int64_t x = area_origin.x + (std::int64_t{area_size.width} - outer_width) / 2;
  const std::int64_t y = area_origin.y + (std::int64_t{area_size.height} - outer_height) / 2;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

}  // namespace vandrel::platform
