// Stands in for the Windows icon resource calls (GetSystemMetrics SM_CXICON,
// LoadImageW of an icon group, GetIconInfo, GetDIBits). The icon group is the
// .ico data compiled into the executable; gdk-pixbuf decodes the chosen PNG
// image and scales it. The mask is derived from alpha like the Windows AND mask.
#include "platform/icon_resource.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/icon_group_data.h"

namespace vandrel::platform {

// Pixels of one bitmap, rows top to bottom, four bytes per pixel in B, G, R, A order; both the
// colour image and the mask of a loaded icon use it, and read_bitmap_pixels copies out of it.
struct icon_bitmap::impl {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;  // width * height * 4
};

namespace {

// A side of 256 stands for a directory width byte of 0; `data` views the bytes inside the group,
// so it lives only as long as the group's bytes do.
struct group_image {
  std::uint32_t side = 0;
  std::span<const std::uint8_t> data;
};

// Reads `count` bytes at `at` as an unsigned little-endian number, highest byte first: bytes 0x01
// 0x00 give 1. Nothing is bounds-checked here; callers check the sizes first.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | bytes[at + i];
  return v;
}

// The header is 6 bytes with the type at offset 2 (1 for icons) and the entry count at 4, then
// 16-byte entries holding the width byte at 0, the image size at 8 and the offset at 12. Short or
// non-icon data gives an empty list; the loop stops at the first entry that would run past the
// data.
std::vector<group_image> parse_group(std::span<const std::uint8_t> group) {
  std::vector<group_image> images;
  if (group.size() < 6 || read_le(group, 2, 2) != 1) return images;
  const std::uint32_t count = read_le(group, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    if (entry + 16 > group.size()) break;
    const std::uint32_t size = read_le(group, entry + 8, 4);
    const std::uint32_t offset = read_le(group, entry + 12, 4);
    // Testing the offset first keeps `group.size() - offset` from wrapping: in a 1000-byte group,
    // offset 900 with size 200 leaves 100 bytes, so the entry is skipped.
    if (offset > group.size() || size > group.size() - offset) continue;
    const std::uint32_t side = group[entry] == 0 ? 256 : group[entry];
    images.push_back({side, group.subspan(offset, size)});
  }
  return images;
}

// The smallest image at least as large as wanted, else the largest one.
const group_image* best_image(const std::vector<group_image>& images, std::uint32_t wanted) {
  const group_image* best = nullptr;
  for (const group_image& image : images) {
    if (!best) {
      best = &image;
      continue;
    }
    const bool fits = image.side >= wanted, best_fits = best->side >= wanted;
    if (fits && (!best_fits || image.side < best->side)) best = &image;
    if (!fits && !best_fits && image.side > best->side) best = &image;
  }
  return best;
}

// The loader owns the pixbuf it builds, so a reference is taken before the loader is released. The
// error text is copied before the GError is freed.
result<gobject_ptr<GdkPixbuf>> decode_png(std::span<const std::uint8_t> png) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (!loader) {
    std::string message = error ? error->message : "no PNG loader";
    if (error) g_error_free(error);
    return fail(message);
  }
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
                       gdk_pixbuf_loader_close(loader, &error);
  std::string message = error ? error->message : "the icon image does not decode";
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  if (!pixbuf) return fail(message);
  return gobject_ptr<GdkPixbuf>(pixbuf);
}

}  // namespace

// The metric asked for is ignored. GDK_SCALE counts only when all of it is an integer from 1 to
// 16: "2" gives 64, while "2x" or "0" gives 32.
int get_system_metric(system_metric) {
  // Both sides follow the display's integer scale, as GTK applies it.
  int scale = 1;
  const env_value value = read_env_var("GDK_SCALE");
  if (value.state == env_value::kind::text) {
    int parsed = 0;
    const auto [end, ec] =
        std::from_chars(value.text.data(), value.text.data() + value.text.size(), parsed);
    if (ec == std::errc() && end == value.text.data() + value.text.size() && parsed >= 1 &&
        parsed <= 16)
      scale = parsed;
  }
  return 32 * scale;
}

// The image is picked by the larger of the two sides and then scaled to exactly width by height,
// so a square image is stretched when the sides differ. The failure texts copy the Windows
// messages.
result<loaded_icon> load_icon_resource(int resource, std::uint32_t width, std::uint32_t height) {
  if (resource != application_icon_resource)
    return fail("The specified resource name cannot be found in the image file. (os error 1814)");
  if (width == 0 || height == 0 || width > 4096 || height > 4096)
    return fail("The parameter is incorrect. (os error 87)");
  const std::vector<group_image> images = parse_group(application_icon_group());
  const group_image* image = best_image(images, std::max(width, height));
  if (!image) return fail("The icon group holds no image.");

  auto decoded = decode_png(image->data);
  if (!decoded) return std::unexpected(decoded.error());
  GdkPixbuf* source = decoded->get();
  // Adding alpha gives four bytes per pixel, which the copy loop below steps by; an image that has
  // alpha already is only referenced.
  const gobject_ptr<GdkPixbuf> with_alpha(gdk_pixbuf_get_has_alpha(source)
                                              ? GDK_PIXBUF(g_object_ref(source))
                                              : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
  const gobject_ptr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(
      with_alpha.get(), static_cast<int>(width), static_cast<int>(height), GDK_INTERP_HYPER));
  if (!scaled) return fail("Not enough memory resources are available. (os error 8)");

  auto colour = std::make_shared<icon_bitmap::impl>();
  auto mask = std::make_shared<icon_bitmap::impl>();
  colour->width = mask->width = width;
  colour->height = mask->height = height;
  colour->bgra.resize(std::size_t{width} * height * 4);
  // The mask keeps the colour's layout; its fourth byte stays 0 from the resize.
  mask->bgra.resize(colour->bgra.size());
  const int stride = gdk_pixbuf_get_rowstride(scaled.get());
  const guchar* rows = gdk_pixbuf_read_pixels(scaled.get());
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows lie `stride` bytes apart, which may be more than width * 4.
    const guchar* row = rows + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const guchar* rgba = row + std::size_t{x} * 4;
      std::uint8_t* c = &colour->bgra[(std::size_t{y} * width + x) * 4];
      c[0] = rgba[2];
      c[1] = rgba[1];
      c[2] = rgba[0];
      c[3] = rgba[3];
      // The AND mask: white where the screen shows through.
      std::uint8_t* m = &mask->bgra[(std::size_t{y} * width + x) * 4];
      // Only fully transparent pixels turn white; partly transparent ones count as opaque.
      const std::uint8_t through = rgba[3] == 0 ? 0xFF : 0x00;
      m[0] = m[1] = m[2] = through;
    }
  }
  return loaded_icon(icon_info{icon_bitmap(std::move(colour)), icon_bitmap(std::move(mask))});
}

result<icon_info> get_icon_info(const loaded_icon& icon) { return icon.parts(); }

// The output is zero-filled at the size asked for, and the overlap with the stored bitmap is
// copied. A 32×32 bitmap read as 48×32 succeeds with the extra columns left zero; read as 32×48 it
// fails after copying 32 lines.
result<std::vector<std::uint8_t>> read_bitmap_pixels(const icon_bitmap& bitmap, std::uint32_t width,
                                                     std::uint32_t height) {
  const icon_bitmap::impl& source = bitmap.state();
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (bytes > (std::uint64_t{1} << 32))
    return fail("Not enough memory resources are available. (os error 8)");
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes), 0);
  const std::uint32_t lines = std::min(height, source.height);
  const std::uint32_t columns = std::min(width, source.width);
  for (std::uint32_t y = 0; y < lines; ++y)
    std::copy_n(&source.bgra[std::size_t{y} * source.width * 4], std::size_t{columns} * 4,
                &pixels[std::size_t{y} * width * 4]);
  if (lines != height)
    return fail("GetDIBits copied " + std::to_string(lines) + " of " + std::to_string(height) +
                " scan lines");
  return pixels;
}

}  // namespace vandrel::platform
