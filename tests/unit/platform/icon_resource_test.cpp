/*
 * Tests the icon helpers. get_system_metric reports a large icon side that follows an integer
 * GDK_SCALE. load_icon_resource scales the application icon to any requested size, get_icon_info
 * yields its colour and mask bitmaps, and read_bitmap_pixels copies rows of four-byte pixels.
 * scoped_scale puts GDK_SCALE back after each use, so no test's value reaches the next.
 */
#include "platform/icon_resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vandrel::platform {
namespace {

// Sets GDK_SCALE for one test and puts the old value back.
class scoped_scale {
 public:
  // The old value is saved before the change; a null value unsets the variable.
  explicit scoped_scale(const char* value) {
    if (const char* old = std::getenv("GDK_SCALE")) old_ = old;
    if (value)
      setenv("GDK_SCALE", value, 1);
    else
      unsetenv("GDK_SCALE");
  }
  ~scoped_scale() {
    if (old_)
      setenv("GDK_SCALE", old_->c_str(), 1);
    else
      unsetenv("GDK_SCALE");
  }

 private:
  // nullopt means GDK_SCALE was unset, so the destructor removes it again.
  std::optional<std::string> old_;
};

// The side is 32 times an integer scale; zero, negative, fractional, non-numeric or empty values
// all give 32.
TEST(IconResource, LargeIconMetricFollowsTheIntegerScale) {
  struct row {
    const char* scale;
    int side;
  };
  for (const row r : {row{nullptr, 32}, row{"1", 32}, row{"2", 64}, row{"3", 96}, row{"0", 32},
                      row{"-2", 32}, row{"1.5", 32}, row{"x", 32}, row{"", 32}}) {
    scoped_scale scale(r.scale);
    EXPECT_EQ(get_system_metric(system_metric::large_icon_width), r.side)
        << (r.scale ? r.scale : "unset");
    EXPECT_EQ(get_system_metric(system_metric::large_icon_height), r.side);
  }
}

// The sizes include odd ones and ones above 256, covering scaling both up and down. Where the
// colour's alpha is 0, the mask is 0xFF so the background shows through.
TEST(IconResource, LoadsTheGroupAtAnySizeWithColourAndMask) {
  for (std::uint32_t side : {16u, 32u, 40u, 64u, 100u, 256u, 300u}) {
    auto icon = load_icon_resource(application_icon_resource, side, side);
    ASSERT_TRUE(icon) << side << ": " << icon.error().message;
    auto info = get_icon_info(*icon);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->colour);
    ASSERT_TRUE(info->mask);
    auto colour = read_bitmap_pixels(*info->colour, side, side);
    auto mask = read_bitmap_pixels(*info->mask, side, side);
    ASSERT_TRUE(colour);
    ASSERT_TRUE(mask);
    ASSERT_EQ(colour->size(), std::size_t{side} * side * 4);
    // Top-left corner: rounded away, so transparent; the mask shows it through.
    EXPECT_EQ((*colour)[3], 0) << side;
    EXPECT_EQ((*mask)[0], 0xFF) << side;
    // Middle of the left edge: the blue face, opaque, blue above red (B, G, R order).
    const std::size_t at = (std::size_t{side / 2} * side + side / 16) * 4;
    EXPECT_EQ((*colour)[at + 3], 255) << side;
    EXPECT_GT((*colour)[at], (*colour)[at + 2]) << side;
    EXPECT_EQ((*mask)[at], 0) << side;
  }
}

TEST(IconResource, UnequalSidesAreScaledToTheRequest) {
  auto icon = load_icon_resource(application_icon_resource, 48, 20);
  ASSERT_TRUE(icon);
  auto info = get_icon_info(*icon);
  ASSERT_TRUE(info && info->colour);
  EXPECT_TRUE(read_bitmap_pixels(*info->colour, 48, 20));
}

// Ids 1 and 32513 are not the application icon, and a zero width is rejected.
TEST(IconResource, UnknownResourceAndBadSizesFail) {
  EXPECT_FALSE(load_icon_resource(1, 32, 32));
  EXPECT_FALSE(load_icon_resource(32513, 32, 32));
  EXPECT_FALSE(load_icon_resource(application_icon_resource, 0, 32));
}

// Asking for more rows than the bitmap has fails and reports how many rows were copied.
TEST(IconResource, ReadingMoreRowsThanTheBitmapHasFails) {
  auto icon = load_icon_resource(application_icon_resource, 32, 32);
  ASSERT_TRUE(icon);
  auto info = get_icon_info(*icon);
  ASSERT_TRUE(info && info->colour);
  auto tall = read_bitmap_pixels(*info->colour, 32, 40);
  ASSERT_FALSE(tall);
  EXPECT_EQ(tall.error().message, "GetDIBits copied 32 of 40 scan lines");
  // Fewer rows are fine: they are the top ones.
  auto full = read_bitmap_pixels(*info->colour, 32, 32);
  // A shorter read returns the top rows, so its 32 * 8 * 4 bytes equal the start of the full read.
  auto top = read_bitmap_pixels(*info->colour, 32, 8);
  ASSERT_TRUE(full && top);
  EXPECT_TRUE(std::equal(top->begin(), top->end(), full->begin()));
}

}  // namespace
}  // namespace vandrel::platform
