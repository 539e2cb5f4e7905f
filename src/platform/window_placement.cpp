/*
 * Turns logical sizes into physical pixels and places a window with its frame on a monitor's work
 * area, without calling the window system. Sizes and frame extents are summed in 64 bits before
 * any halving, clamping or comparing, and narrowed to 32 bits only at the end. work_area_of picks
 * the area that the placement functions then take as input.
 */
#include "platform/window_placement.h"

#include <algorithm>
#include <cmath>

namespace vandrel::platform {

physical_size to_physical(logical_size size, double scale) {
  auto pixels = [scale](double logical) {
    // std::round goes half away from zero, so 100.5 logical at scale 1.5 is 150.75 and becomes
    // 151; zero or negative products give 0.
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
  // Division truncates: an 816-pixel outer width on a 1920-pixel area at x 0 gives 552, and on an
  // 800-pixel area gives -16 / 2 = -8.
  const std::int64_t x = area_origin.x + (std::int64_t{area_size.width} - outer_width) / 2;
  const std::int64_t y = area_origin.y + (std::int64_t{area_size.height} - outer_height) / 2;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

fitted_window fit_requested_window(const requested_window& asked, physical_size fallback,
                                   physical_position area_origin, physical_size area_size,
                                   frame_extents frame) {
  const std::int64_t frame_width = std::int64_t{frame.left} + frame.right;
  const std::int64_t frame_height = std::int64_t{frame.top} + frame.bottom;
  const physical_size wanted = asked.inner.value_or(fallback);
  // The room left after the frame can be zero or negative; the floor of 1 keeps the unsigned size
  // from wrapping.
  const auto fit = [](std::int64_t want, std::int64_t room) {
    return static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::min(want, room)));
  };
  fitted_window placed;
  placed.inner = {fit(wanted.width, std::int64_t{area_size.width} - frame_width),
                  fit(wanted.height, std::int64_t{area_size.height} - frame_height)};
  if (!asked.corner) return placed;

  // Right and bottom edges first, so that a window wider than the room still
  // starts at the area's left and top edges.
  const auto inside = [](std::int64_t at, std::int64_t origin, std::int64_t room,
                         std::int64_t outer) {
    // Example: origin 0, room 1920, outer 816, asked x 1500 gives 1104; an outer of 2000 makes the
    // upper bound -80, and max returns 0.
    return std::max(origin, std::min(at, origin + room - outer));
  };
  placed.corner = physical_position{
      static_cast<std::int32_t>(inside(asked.corner->x, area_origin.x, area_size.width,
                                       placed.inner.width + frame_width)),
      static_cast<std::int32_t>(inside(asked.corner->y, area_origin.y, area_size.height,
                                       placed.inner.height + frame_height))};
  return placed;
}

physical_area work_area_of(const monitor& screen) {
  // A work area with a zero side counts as none given.
  if (screen.work_area_size.width == 0 || screen.work_area_size.height == 0)
    return {screen.position, screen.size};
  return {screen.work_area_position, screen.work_area_size};
}

const monitor* primary_monitor_of(const std::vector<monitor>& monitors) {
  // The pointer is into `monitors` and lasts only while that vector is neither resized nor
  // destroyed.
  for (const monitor& screen : monitors)
    if (screen.primary) return &screen;
  return monitors.empty() ? nullptr : &monitors.front();
}

namespace {

// One dimension of fit_into_area, in 64 bits so that no sum overflows.
void fit_span(std::int64_t area_start, std::int64_t area_length, std::int32_t& outer_start,
              std::uint32_t& inner_length, std::int64_t frame_before, std::int64_t frame_after) {
  const std::int64_t outer_length = std::int64_t{inner_length} + frame_before + frame_after;
  if (outer_length <= area_length) return;
  // Example: area height 1080, inner 1100, frame 30 above and 8 below gives outer 1138, which is
  // too tall, so inner becomes 1042 and the frame's top moves to the area's top.
  inner_length = static_cast<std::uint32_t>(
      std::max<std::int64_t>(1, area_length - frame_before - frame_after));
  outer_start = static_cast<std::int32_t>(area_start);
}

}  // namespace

window_box fit_into_area(const physical_area& area, window_box window, frame_extents frame) {
  fit_span(area.origin.x, area.size.width, window.outer.x, window.inner.width, frame.left,
           frame.right);
  fit_span(area.origin.y, area.size.height, window.outer.y, window.inner.height, frame.top,
           frame.bottom);
  return window;
}

int to_logical_within(std::int64_t physical, int scale, int low, int high) {
  // A scale below 1 counts as 1; division truncates towards zero, so -3 at scale 2 gives -1.
  const std::int64_t logical = physical / std::max(scale, 1);
  return static_cast<int>(std::clamp<std::int64_t>(logical, low, high));
}

}  // namespace vandrel::platform
