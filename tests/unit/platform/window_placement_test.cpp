/*
 * Checks the geometry used to place windows. It covers centring the outer frame on a work area,
 * scaling logical sizes to pixels, and fitting a page-requested size and corner into the work
 * area. It also covers shrinking a window too large for its area, clamping values into the window
 * system's range, and choosing the work area and primary monitor. Each test is a table of cases
 * with hand-worked expected values.
 */
#include "platform/window_placement.h"

#include <gtest/gtest.h>

namespace vandrel::platform {
namespace {

struct centring_case {
  const char* what;
  physical_position origin;
  physical_size area;
  physical_size inner;
  frame_extents frame;
  physical_position expected;
};

TEST(WindowPlacement, CentresTheOuterFrameOnTheWorkArea) {
  // The position is the origin plus half the room left by the outer size, truncated. With frame
  // {4, 30, 4, 4} the outer size is 1208 by 834, so (1600 - 1208) / 2 = 196 and (1000 - 834) / 2 =
  // 83.
  const centring_case cases[] = {
      {"no frame, even room", {0, 0}, {1600, 1000}, {1200, 800}, {}, {200, 100}},
      {"frame counts in the outer size",
       {0, 0},
       {1600, 1000},
       {1200, 800},
       {4, 30, 4, 4},
       {196, 83}},
      {"work area offset by a panel", {0, 32}, {1600, 968}, {1200, 800}, {}, {200, 116}},
      {"odd room: half truncated", {0, 0}, {1601, 1001}, {1200, 800}, {}, {200, 100}},
      {"second monitor to the right", {1920, 0}, {1280, 1024}, {1200, 800}, {}, {1960, 112}},
      // Smaller than the window: negative offsets, truncated towards zero.
      {"area smaller than the window", {0, 0}, {1024, 768}, {1200, 800}, {}, {-88, -16}},
      {"odd negative room", {0, 0}, {1023, 767}, {1200, 800}, {}, {-88, -16}},
      {"negative room with an origin",
       {100, 50},
       {1023, 767},
       {1200, 800},
       {1, 1, 1, 1},
       {100 - 89, 50 - 17}},
  };
  // In the last case the outer size is 1202 by 802, so (1023 - 1202) / 2 = -89 and (767 - 802) / 2
  // = -17, truncated towards zero before the origin is added.
  for (const auto& c : cases) {
    EXPECT_EQ(centred_outer_position(c.origin, c.area, c.inner, c.frame), c.expected) << c.what;
  }
}

TEST(WindowPlacement, LogicalToPhysicalMultipliesByTheScale) {
  EXPECT_EQ(to_physical({1200, 800}, 1.0), (physical_size{1200, 800}));
  EXPECT_EQ(to_physical({1200, 800}, 2.0), (physical_size{2400, 1600}));
  // 960 times 1.25 is exactly 1200, so no rounding is involved; the negative width below comes out
  // as 0.
  EXPECT_EQ(to_physical({960, 640}, 1.25), (physical_size{1200, 800}));
  EXPECT_EQ(to_physical({-5, 0}, 1.0), (physical_size{0, 0}));
}

struct fitting_case {
  const char* what;
  requested_window asked;
  physical_size area;
  frame_extents frame;
  physical_size inner;
  std::optional<physical_position> corner;
};

// Work area: 1600 x 1000 at (0, 30), below a panel; fallback 1200 x 800.
TEST(WindowPlacement, FitsAPageRequestedWindowIntoTheWorkArea) {
  // This frame adds 8 to the width and 24 to the height of the outer box.
  const frame_extents frame{4, 20, 4, 4};
  // The inner size is capped at the area less the frame: 1600 - 8 = 1592 and 1000 - 24 = 976. The
  // corner is clamped so the outer box stays inside, giving x = 1600 - 408 = 1192 and y = 30 +
  // 1000 - 324 = 706. A corner comes back only when one was asked for.
  const fitting_case cases[] = {
      {"nothing asked: fallback size, placed by the window manager",
       {},
       {1600, 1000},
       frame,
       {1200, 800},
       std::nullopt},
      {"size and corner that fit are kept",
       {physical_size{400, 300}, physical_position{50, 60}},
       {1600, 1000},
       frame,
       {400, 300},
       physical_position{50, 60}},
      {"a corner alone keeps the fallback size",
       {std::nullopt, physical_position{300, 200}},
       {1600, 1000},
       frame,
       {1200, 800},
       physical_position{300, 200}},
      {"too large: shrunk to the area less the frame, held at its top-left",
       {physical_size{5000, 4000}, physical_position{-300, -300}},
       {1600, 1000},
       frame,
       {1592, 976},
       physical_position{0, 30}},
      {"off the right and bottom edges: moved back inside",
       {physical_size{400, 300}, physical_position{1500, 900}},
       {1600, 1000},
       frame,
       {400, 300},
       physical_position{1192, 706}},
      {"above the panel: moved below it",
       {physical_size{400, 300}, physical_position{10, 0}},
       {1600, 1000},
       frame,
       {400, 300},
       physical_position{10, 30}},
      {"hostile: sizes at the type's limits",
       {physical_size{UINT32_MAX, UINT32_MAX}, physical_position{INT32_MAX, INT32_MIN}},
       {1600, 1000},
       frame,
       {1592, 976},
       physical_position{0, 30}},
      {"an area smaller than the frame leaves one pixel",
       {physical_size{400, 300}, physical_position{0, 0}},
       {6, 10},
       frame,
       {1, 1},
       physical_position{0, 30}},
  };
  for (const auto& c : cases) {
    const fitted_window placed =
        fit_requested_window(c.asked, {1200, 800}, {0, 30}, c.area, c.frame);
    EXPECT_EQ(placed.inner, c.inner) << c.what;
    EXPECT_EQ(placed.corner, c.corner) << c.what;
  }
}

struct fit_case {
  const char* what;
  window_box window;
  frame_extents frame;
  window_box expected;
};

TEST(WindowPlacement, FitsAWindowTooLargeForTheWorkAreaFrameIncluded) {
  const physical_area area{{0, 0}, {1600, 974}};
  const frame_extents icewm{5, 24, 5, 5};
  // Only an axis that does not fit changes: its size becomes the area less the frame (1600 - 10 =
  // 1590, 974 - 29 = 945) and its position moves to the area's edge. A window that fits keeps its
  // place even partly off screen, and a frame larger than the area leaves 1 by 1.
  const fit_case cases[] = {
      {"fits: left alone", {{100, 50}, {1200, 800}}, icewm, {{100, 50}, {1200, 800}}},
      {"fits only without its frame: reduced by the frame",
       {{0, 0}, {1600, 974}},
       icewm,
       {{0, 0}, {1590, 945}}},
      // The window manager put the client at the corner, the title bar above the screen.
      {"title bar above the screen", {{-5, -24}, {1600, 974}}, icewm, {{0, 0}, {1590, 945}}},
      {"only too tall: x stays", {{300, -24}, {800, 974}}, icewm, {{300, 0}, {800, 945}}},
      {"only too wide: y stays", {{-40, 200}, {1700, 500}}, icewm, {{0, 200}, {1590, 500}}},
      // Partly off the screen but small enough: the saved place is kept.
      {"off the edge but fits", {{1500, 900}, {800, 600}}, icewm, {{1500, 900}, {800, 600}}},
      {"no frame", {{7, 7}, {1600, 974}}, {}, {{7, 7}, {1600, 974}}},
      {"the largest size", {{0, 0}, {4294967295u, 4294967295u}}, icewm, {{0, 0}, {1590, 945}}},
      {"frame larger than the area", {{0, 0}, {100, 100}}, {900, 900, 900, 900}, {{0, 0}, {1, 1}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_into_area(area, c.window, c.frame), c.expected) << c.what;

  // Here both axes are too large, so the window moves to this area's corner with size 1920 - 10 by
  // 1048 - 29.
  const physical_area beside{{1600, 32}, {1920, 1048}};
  EXPECT_EQ(fit_into_area(beside, {{1700, 0}, {3000, 2000}}, icewm),
            (window_box{{1600, 32}, {1910, 1019}}));
}

TEST(WindowPlacement, ValuesBeyondTheWindowSystemsRangeAreHeldAtItsLimits) {
  // The value is divided by the scale, then held between the limits. 2400 at scale 2 gives 1200,
  // and 0 is raised to the minimum 1. Values beyond the int range are held at the maximum instead
  // of wrapping.
  EXPECT_EQ(to_logical_within(1200, 1, 1, 32767), 1200);
  EXPECT_EQ(to_logical_within(2400, 2, 1, 32767), 1200);
  EXPECT_EQ(to_logical_within(100000, 1, 1, 32767), 32767);
  EXPECT_EQ(to_logical_within(4294967295, 1, 1, 32767), 32767);  // would wrap to -1 as an int
  EXPECT_EQ(to_logical_within(2147483653, 1, 1, 32767), 32767);
  EXPECT_EQ(to_logical_within(0, 1, 1, 32767), 1);
  EXPECT_EQ(to_logical_within(-2147483648, 1, -32768, 32767), -32768);
  EXPECT_EQ(to_logical_within(-300, 2, -32768, 32767), -150);
  EXPECT_EQ(to_logical_within(50, 0, -32768, 32767), 50);  // no scale counts as 1
}

TEST(WindowPlacement, WorkAreaAndPrimaryMonitorFallBackWhenUnknown) {
  // Without its own work area, a monitor's whole rectangle is used. primary_monitor_of gives null
  // for no monitors, the first when none is marked, and otherwise the marked one.
  monitor plain{{1600, 0}, {1280, 1024}, 1.0};
  EXPECT_EQ(work_area_of(plain), (physical_area{{1600, 0}, {1280, 1024}}));
  monitor panelled = plain;
  panelled.work_area_position = {1600, 32};
  panelled.work_area_size = {1280, 992};
  EXPECT_EQ(work_area_of(panelled), (physical_area{{1600, 32}, {1280, 992}}));

  EXPECT_EQ(primary_monitor_of({}), nullptr);
  std::vector<monitor> screens{plain, panelled};
  EXPECT_EQ(primary_monitor_of(screens), &screens[0]);
  screens[1].primary = true;
  EXPECT_EQ(primary_monitor_of(screens), &screens[1]);
}

}  // namespace
}  // namespace vandrel::platform
