// Icon images for GTK. GdkPixbuf's 8-bit RGBA layout is the layer's own (R, G,
// B, A, not premultiplied, rows top to bottom), so the pixels are copied as they
// are, with rows packed at four bytes a pixel.
#include "platform/linux/gui/pixbuf.h"

#include <cstdint>

namespace vandrel::platform {

result<pixbuf_ptr> pixbuf_from_rgba(const rgba_image& image) {
  if (image.width == 0 || image.height == 0) return fail("the icon image is empty");
  if (image.width > 65536 || image.height > 65536) return fail("the icon image is too large");
  const std::uint64_t stride = std::uint64_t{image.width} * 4;
  if (image.pixels.size() != stride * image.height)
    return fail("the icon image's pixel bytes do not match its size");
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(stride));
  g_bytes_unref(bytes);
  if (pixbuf == nullptr) return fail("the icon image cannot be made into a pixbuf");
  return pixbuf_ptr(pixbuf);
}

}  // namespace vandrel::platform
