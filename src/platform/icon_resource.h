// The executable's icon resources, as the Windows icon calls see them: the
// large-icon metric, loading an icon group at a size, its colour and mask
// bitmaps, and reading a bitmap as 32-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/result.h"

namespace vandrel::platform {

// The application icon's group number.
inline constexpr int application_icon_resource = 32512;

enum class system_metric { large_icon_width, large_icon_height };

// The side of a large icon in pixels (SM_CXICON / SM_CYICON).
int get_system_metric(system_metric metric);

// A bitmap of a loaded icon. Copies share the pixels, which never change.
class icon_bitmap {
 public:
  struct impl;
  explicit icon_bitmap(std::shared_ptr<const impl> state) : state_(std::move(state)) {}
  const impl& state() const { return *state_; }

 private:
  std::shared_ptr<const impl> state_;
};

struct icon_info {
  std::optional<icon_bitmap> colour;  // absent for a monochrome icon
  std::optional<icon_bitmap> mask;    // 0 where opaque, as the AND mask
};

class loaded_icon {
 public:
  explicit loaded_icon(icon_info parts) : parts_(std::move(parts)) {}
  const icon_info& parts() const { return parts_; }

 private:
  icon_info parts_;
};

// Loads icon group `resource` of the executable at width x height: the best image
// of the group for that size, scaled to it (LoadImageW with IMAGE_ICON).
result<loaded_icon> load_icon_resource(int resource, std::uint32_t width, std::uint32_t height);

// The icon's bitmaps (GetIconInfo).
result<icon_info> get_icon_info(const loaded_icon& icon);

// width x height pixels, rows top to bottom, 4 bytes each in blue, green, red,
// fourth-byte order (GetDIBits at 32 bits per pixel). Fails when the bitmap has
// fewer than `height` rows.
result<std::vector<std::uint8_t>> read_bitmap_pixels(const icon_bitmap& bitmap, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace vandrel::platform
