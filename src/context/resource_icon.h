// The default window icon: the executable's icon resource 32512 read as RGBA
// pixels at the system's large-icon size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/icon_resource.h"
#include "platform/image.h"
#include "platform/result.h"

namespace vandrel::context {

// Reads a bitmap at width x height: 4 bytes a pixel in blue, green, red,
// fourth-byte order, rows top to bottom.
using pixel_read =
    std::function<result<std::vector<std::uint8_t>>(std::uint32_t width, std::uint32_t height)>;

struct icon_bitmaps {
  std::optional<pixel_read> colour;  // absent: a monochrome icon
  std::optional<pixel_read> mask;
};

// An icon loaded at a size; `info` gives its bitmaps.
struct icon_resource {
  std::function<result<icon_bitmaps>()> info;
};

// The system calls the loader makes, replaceable in tests.
struct icon_calls {
  std::function<int(platform::system_metric)> metric;
  std::function<result<icon_resource>(int resource, std::uint32_t width, std::uint32_t height)>
      load_icon;
};

// The platform's own calls.
icon_calls system_icon_calls();

// The loader with its error, which load_resource_icon discards.
result<platform::rgba_image> read_resource_icon(const icon_calls& calls);

// The icon, or nothing when it cannot be read; nothing is reported.
std::optional<platform::rgba_image> load_resource_icon(const icon_calls& calls);
std::optional<platform::rgba_image> load_resource_icon();

// The sides of the icon group's images.
inline constexpr std::uint32_t ICON_GROUP_SIDES[] = {16, 24, 32, 48, 64, 256};

// The icon through the same loader at side x side in place of the large-icon
// size (for tray hosts that draw it larger or smaller), or nothing.
std::optional<platform::rgba_image> load_resource_icon_at(std::uint32_t side);

}  // namespace vandrel::context
