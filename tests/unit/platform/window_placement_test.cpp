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
  for (const auto& c : cases) {
    EXPECT_EQ(centred_outer_position(c.origin, c.area, c.inner, c.frame), c.expected) << c.what;
  }
}

TEST(WindowPlacement, LogicalToPhysicalMultipliesByTheScale) {
  EXPECT_EQ(to_physical({1200, 800}, 1.0), (physical_size{1200, 800}));
  EXPECT_EQ(to_physical({1200, 800}, 2.0), (physical_size{2400, 1600}));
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
  const frame_extents frame{4, 20, 4, 4};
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

}  // namespace
}  // namespace vandrel::platform
