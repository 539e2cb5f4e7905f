// GdkPixbuf images from the layer's plain RGBA images (window and tray icons).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/image.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/result.h"

namespace vandrel::platform {

using pixbuf_ptr = gobject_ptr<GdkPixbuf>;

// A pixbuf holding its own copy of the pixels; an error when the image is
// empty or its byte count does not match its size.
result<pixbuf_ptr> pixbuf_from_rgba(const rgba_image& image);

}  // namespace vandrel::platform
