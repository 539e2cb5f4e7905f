// The icon calls on the system's own LoadImageW, GetIconInfo and GetDIBits,
// against the icon group 32512 that this test program carries like the
// executable does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/icon_resource.h"

namespace vandrel::platform {
namespace {

TEST(Win32IconResource, MetricIsTheSystemsLargeIconSide) {
  EXPECT_EQ(get_system_metric(system_metric::large_icon_width), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(get_system_metric(system_metric::large_icon_height), GetSystemMetrics(SM_CYICON));
  EXPECT_GE(get_system_metric(system_metric::large_icon_width), 16);
}

TEST(Win32IconResource, LoadsTheGroupAtAnySizeWithColourAndMask) {
  for (std::uint32_t side : {16u, 32u, 40u, 64u, 100u, 256u, 300u}) {
    auto icon = load_icon_resource(application_icon_resource, side, side);
    ASSERT_TRUE(icon) << side << ": " << icon.error().message;
    auto info = get_icon_info(*icon);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->colour) << side;
    ASSERT_TRUE(info->mask) << side;
    auto colour = read_bitmap_pixels(*info->colour, side, side);
    ASSERT_TRUE(colour) << side << ": " << colour.error().message;
    ASSERT_EQ(colour->size(), std::size_t{side} * side * 4);
    // Top-left corner: rounded away, so transparent.
    EXPECT_EQ((*colour)[3], 0) << side;
    // Middle of the left edge: the blue face, opaque, blue above red (B, G, R order).
    const std::size_t at = (std::size_t{side / 2} * side + side / 16) * 4;
    EXPECT_EQ((*colour)[at + 3], 255) << side;
    EXPECT_GT((*colour)[at], (*colour)[at + 2]) << side;
  }
}

TEST(Win32IconResource, UnequalSidesAndUnknownGroups) {
  auto icon = load_icon_resource(application_icon_resource, 48, 20);
  ASSERT_TRUE(icon);
  auto info = get_icon_info(*icon);
  ASSERT_TRUE(info && info->colour);
  EXPECT_TRUE(read_bitmap_pixels(*info->colour, 48, 20));
  EXPECT_FALSE(load_icon_resource(1, 32, 32));
  EXPECT_FALSE(load_icon_resource(32513, 32, 32));
}

TEST(Win32IconResource, ReadingMoreRowsThanTheBitmapHasFails) {
  auto icon = load_icon_resource(application_icon_resource, 32, 32);
  ASSERT_TRUE(icon);
  auto info = get_icon_info(*icon);
  ASSERT_TRUE(info && info->colour);
  auto tall = read_bitmap_pixels(*info->colour, 32, 40);
  ASSERT_FALSE(tall);
  // Fewer rows are fine: they are the top ones.
  auto full = read_bitmap_pixels(*info->colour, 32, 32);
  auto top = read_bitmap_pixels(*info->colour, 32, 8);
  ASSERT_TRUE(full && top);
  EXPECT_TRUE(std::equal(top->begin(), top->end(), full->begin()));
}

}  // namespace
}  // namespace vandrel::platform
