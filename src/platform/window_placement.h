// Placement arithmetic of windows, free of any window system: the logical to
// physical conversion, the centring rule on a monitor's work area, the fitting
// of a window that a page asked for, and the bounds that keep a window inside
// a work area and the window system's range.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// What a page asked for when it opened a window: an inner size and an outer
// top-left corner, each absent when the page named none.
struct requested_window {
  std::optional<physical_size> inner;
  std::optional<physical_position> corner;
};

struct fitted_window {
  physical_size inner;
  std::optional<physical_position> corner;  // absent: the window manager places it
};

// The asked inner size (or `fallback`) shrunk until the window with its frame
// fits the work area, at least 1 x 1; the asked corner moved so that the
// whole frame lies inside the area, or no corner when none was asked.
fitted_window fit_requested_window(const requested_window& asked, physical_size fallback,
                                   physical_position area_origin, physical_size area_size,
                                   frame_extents frame);
struct physical_area {
  physical_position origin;
  physical_size size;
  bool operator==(const physical_area&) const = default;
};

// The monitor's work area, or the whole monitor when the system gives none.
physical_area work_area_of(const monitor& screen);

// The first monitor marked primary, else the first one; null without monitors.
const monitor* primary_monitor_of(const std::vector<monitor>& monitors);

struct window_box {
  physical_position outer;  // the frame's top-left corner
  physical_size inner;
  bool operator==(const window_box&) const = default;
};

// In each dimension where the window with its frame is larger than the area,
// the inner size is reduced by the excess (to no less than 1) and the frame
// moved to the area's edge, so that its title bar and borders can be reached.
// A dimension that fits is left as it is, wherever the window stands.
window_box fit_into_area(const physical_area& area, window_box window, frame_extents frame);

// A physical coordinate or extent divided by the scale and held within
// [low, high]: values beyond the window system's range are treated as its
// limits instead of wrapping.
int to_logical_within(std::int64_t physical, int scale, int low, int high);

}  // namespace vandrel::platform
