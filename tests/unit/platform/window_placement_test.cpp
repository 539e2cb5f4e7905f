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

}  // namespace
}  // namespace vandrel::platform
