/*
 * Loads the application icon through replaceable system calls and turns it into RGBA pixels. It
 * takes the size from the large-icon metrics, loads the resource, and reads its colour bitmap.
 * When that bitmap has no alpha at all, it takes transparency from the mask, then swaps blue and
 * red. The public loaders drop any error, and load_resource_icon_at only replaces the metric call
 * with a fixed side.
 */
#include "context/resource_icon.h"

#include <algorithm>
#include <utility>

namespace vandrel::context {
namespace {

// A metric of zero or below falls back to 32; for example, 48 stays 48 and 0 becomes 32.
std::uint32_t side_of(int metric) { return metric < 1 ? 32u : static_cast<std::uint32_t>(metric); }

pixel_read reader_of(platform::icon_bitmap bitmap) {
  // The bitmap moves into the closure, so it lives as long as the reader does.
  return [bitmap = std::move(bitmap)](std::uint32_t width, std::uint32_t height) {
    return platform::read_bitmap_pixels(bitmap, width, height);
  };
}

}  // namespace

icon_calls system_icon_calls() {
  return icon_calls{.metric = platform::get_system_metric,
                    .load_icon = [](int resource, std::uint32_t width,
                                    std::uint32_t height) -> result<icon_resource> {
                      auto icon = platform::load_icon_resource(resource, width, height);
                      if (!icon) return std::unexpected(icon.error());
                      // The icon is held by this closure, and its parts are fetched only when info
                      // is called, not at load time.
                      return icon_resource{[icon = std::move(*icon)]() -> result<icon_bitmaps> {
                        auto parts = platform::get_icon_info(icon);
                        if (!parts) return std::unexpected(parts.error());
                        icon_bitmaps bitmaps;
                        if (parts->colour) bitmaps.colour = reader_of(*parts->colour);
                        if (parts->mask) bitmaps.mask = reader_of(*parts->mask);
                        return bitmaps;
                      }};
                    }};
}

result<platform::rgba_image> read_resource_icon(const icon_calls& calls) {
  // Each side on its own: a metric below 1 means the default 32.
  const std::uint32_t width = side_of(calls.metric(platform::system_metric::large_icon_width));
  const std::uint32_t height = side_of(calls.metric(platform::system_metric::large_icon_height));

  // The bitmaps and the icon are released with these values on every way out.
  auto icon = calls.load_icon(platform::application_icon_resource, width, height);
  if (!icon) return std::unexpected(icon.error());
  auto bitmaps = icon->info();
  if (!bitmaps) return std::unexpected(bitmaps.error());
  if (!bitmaps->colour) return fail("monochrome icons are not supported");

  auto pixels = (*bitmaps->colour)(width, height);
  if (!pixels) return std::unexpected(pixels.error());
  std::vector<std::uint8_t>& colour = *pixels;
  // Whole pixels only; a trailing partial pixel is left out of every pass below.
  const std::size_t count = colour.size() / 4;

  bool any_alpha = false;
  // Stops at the first non-zero fourth byte; a bitmap whose fourth bytes are all zero counts as
  // having no alpha.
  for (std::size_t i = 0; i < count && !any_alpha; ++i) any_alpha = colour[i * 4 + 3] != 0;
  if (!any_alpha) {
    // No transparency of its own: the mask decides it.
    if (!bitmaps->mask) return fail("the icon has no mask bitmap");
    auto mask = (*bitmaps->mask)(width, height);
    if (!mask) return std::unexpected(mask.error());
    // Pixels past the shorter of the two buffers keep their alpha of 0.
    const std::size_t shared = std::min(count, mask->size() / 4);
    // A zero first byte in the mask marks an opaque pixel (255); any other value marks it
    // transparent (0).
    for (std::size_t i = 0; i < shared; ++i) colour[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
  }

  // Swapping bytes 0 and 2 turns blue, green, red into red, green, blue, with the fourth byte left
  // in place.
  for (std::size_t i = 0; i < count; ++i) std::swap(colour[i * 4], colour[i * 4 + 2]);
  return platform::rgba_image{std::move(colour), width, height};
}

std::optional<platform::rgba_image> load_resource_icon(const icon_calls& calls) {
  auto image = read_resource_icon(calls);
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::optional<platform::rgba_image> load_resource_icon() {
  return load_resource_icon(system_icon_calls());
}

std::optional<platform::rgba_image> load_resource_icon_at(std::uint32_t side) {
  icon_calls calls = system_icon_calls();
  // Every metric query answers side, so width and height both become it; a side of 0 still falls
  // back to 32 through side_of.
  calls.metric = [side](platform::system_metric) { return static_cast<int>(side); };
  return load_resource_icon(calls);
}

}  // namespace vandrel::context
