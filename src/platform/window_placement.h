// Placement arithmetic of new windows, free of any window system: the logical
// to physical conversion and the centring rule on a monitor's work area.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace vandrel::platform {

// The border and title bar that the window system adds around a window's
// inner area, physical pixels.
struct frame_extents {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Logical pixels times the scale factor, rounded to the nearest pixel.
physical_size to_physical(logical_size size, double scale);

// The outer top-left corner that centres a window of `inner` size plus its
// frame on the work area: halves truncated towards zero, and negative offsets
// when the window is larger than the area (it is neither shrunk nor moved to fit).
physical_position centred_outer_position(physical_position area_origin, physical_size area_size,
                                         physical_size inner, frame_extents frame);

}  // namespace vandrel::platform
