/*
 * Tests how load_resource_icon and read_resource_icon turn an icon into an RGBA image. Each test
 * scripts a fake_icon_system, whose icon_calls record what the loader asked for and return set
 * bitmaps or errors. The loader reads both metrics and calls load_icon with a resource number and
 * that size. It then asks the returned icon_resource for its bitmaps and reads colour, and reads
 * the mask only when no pixel has alpha of its own. The last two tests read the icon compiled into
 * the program itself.
 */
#include "context/resource_icon.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vandrel::context {
namespace {

using bytes = std::vector<std::uint8_t>;

// A scripted stand-in for the system's icon calls.
struct fake_icon_system {
  // Returned for large_icon_width, and height_metric for any other metric; a value below one makes
  // the loader use 32 for that side.
  int width_metric = 32;
  int height_metric = 32;
  // When set, load_icon fails with this message before any bitmap exists.
  std::optional<std::string> load_error;
  std::optional<std::string> info_error;
  // When true, the bitmaps get no colour reader, which read_resource_icon refuses.
  bool monochrome = false;
  bool has_mask = true;
  // Returned as is, whatever size is asked for, so the loader must cope with lengths other than
  // width times height times 4.
  bytes colour;  // B, G, R, A per pixel
  bytes mask;
  std::optional<std::string> colour_error;
  std::optional<std::string> mask_error;

  // What the loader asked for.
  std::uint32_t asked_width = 0, asked_height = 0;
  int asked_resource = 0;
  // Counts mask reads, so a test can tell whether the loader skipped the mask.
  int mask_reads = 0;

  // Every lambda captures this, so the calls are usable only while this object lives, and they see
  // field changes made after calls() returns.
  icon_calls calls() {
    return icon_calls{.metric =
                          [this](platform::system_metric m) {
                            return m == platform::system_metric::large_icon_width ? width_metric
                                                                                  : height_metric;
                          },
                      .load_icon = [this](int resource, std::uint32_t w,
                                          std::uint32_t h) -> result<icon_resource> {
                        asked_resource = resource;
                        asked_width = w;
                        asked_height = h;
                        if (load_error) return fail(*load_error);
                        // Bitmap reading is deferred to this lambda, so info_error appears only
                        // once the loader asks for the bitmaps.
                        return icon_resource{[this]() -> result<icon_bitmaps> {
                          if (info_error) return fail(*info_error);
                          icon_bitmaps parts;
                          if (!monochrome)
                            parts.colour = [this](std::uint32_t, std::uint32_t) -> result<bytes> {
                              if (colour_error) return fail(*colour_error);
                              return colour;
                            };
                          if (has_mask)
                            parts.mask = [this](std::uint32_t, std::uint32_t) -> result<bytes> {
                              ++mask_reads;
                              if (mask_error) return fail(*mask_error);
                              return mask;
                            };
                          return parts;
                        }};
                      }};
  }
};

// In a 2x2 image each pixel's first and third bytes swap, so {1,2,3,0} becomes {3,2,1,0}. Because
// one pixel has alpha 128, all alpha bytes pass through unchanged and the mask is never read.
TEST(ResourceIcon, SwapsBlueAndRedAndKeepsAlphaWhenAnyIsSet) {
  fake_icon_system sys;
  sys.width_metric = sys.height_metric = 2;
  sys.colour = {1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 255};
  sys.mask = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto image = load_resource_icon(sys.calls());
  ASSERT_TRUE(image);
  EXPECT_EQ(sys.asked_resource, 32512);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->pixels, (bytes{3, 2, 1, 0, 6, 5, 4, 128, 9, 8, 7, 0, 12, 11, 10, 255}));
  EXPECT_EQ(sys.mask_reads, 0) << "the mask is not read when the image has alpha";
}

// Every alpha byte is zero, so alpha comes from the mask. Mask {0,0,0,0} gives 255, and {1,0,0,0}
// gives 0 just as {255,255,255,0} does.
TEST(ResourceIcon, AllZeroAlphaTakesTransparencyFromTheMask) {
  fake_icon_system sys;
  sys.width_metric = 3;
  sys.height_metric = 1;
  sys.colour = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
  sys.mask = {0, 0, 0, 0, 255, 255, 255, 0, 1, 0, 0, 0};
  auto image = load_resource_icon(sys.calls());
  ASSERT_TRUE(image);
  EXPECT_EQ(sys.mask_reads, 1);
  EXPECT_EQ(image->pixels, (bytes{30, 20, 10, 255, 60, 50, 40, 0, 90, 80, 70, 0}));
}

// Nine colour bytes for two pixels and a mask for only one: pixel 1 gets 255 from the mask, pixel
// 2 keeps alpha 0, and the stray byte 9 passes through untouched.
TEST(ResourceIcon, ShortMaskOnlyDecidesThePixelsItCovers) {
  fake_icon_system sys;
  sys.width_metric = 2;
  sys.height_metric = 1;
  sys.colour = {1, 2, 3, 0, 4, 5, 6, 0, 9};  // a stray byte: not a whole pixel
  sys.mask = {0, 0, 0, 0};
  auto image = load_resource_icon(sys.calls());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, (bytes{3, 2, 1, 255, 6, 5, 4, 0, 9}));
}

// Each side falls back on its own: -5x48 asks for 32x48, and 20x0 asks for 20x32.
TEST(ResourceIcon, MetricBelowOneMeansThirtyTwoForEachSideOnItsOwn) {
  struct row {
    int w, h;
    std::uint32_t want_w, want_h;
  };
  for (const row r : {row{0, 0, 32, 32}, row{-5, 48, 32, 48}, row{20, 0, 20, 32}, row{1, 1, 1, 1},
                      row{64, 64, 64, 64}}) {
    fake_icon_system sys;
    sys.width_metric = r.w;
    sys.height_metric = r.h;
    // All bytes are 0xFF, so every pixel has alpha and the mask is never needed.
    sys.colour = bytes(std::size_t{r.want_w} * r.want_h * 4, 0xFF);
    auto image = load_resource_icon(sys.calls());
    ASSERT_TRUE(image) << r.w << "x" << r.h;
    EXPECT_EQ(sys.asked_width, r.want_w);
    EXPECT_EQ(sys.asked_height, r.want_h);
    // The requested size, not one read back from the bitmap.
    EXPECT_EQ(image->width, r.want_w);
    EXPECT_EQ(image->height, r.want_h);
  }
}

// Each block breaks one step of the path. load_resource_icon then gives nothing, while
// read_resource_icon keeps the error message.
TEST(ResourceIcon, EveryFailureGivesNoIcon) {
  // A fresh 1x1 system for each block, so that each block breaks exactly one thing.
  auto base = [] {
    fake_icon_system sys;
    sys.width_metric = sys.height_metric = 1;
    sys.colour = {0, 0, 0, 0};
    sys.mask = {0, 0, 0, 0};
    return sys;
  };
  {
    auto sys = base();
    sys.monochrome = true;
    auto result = read_resource_icon(sys.calls());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "monochrome icons are not supported");
    EXPECT_FALSE(load_resource_icon(sys.calls()));
  }
  {
    auto sys = base();
    sys.load_error = "The specified resource name cannot be found";
    EXPECT_FALSE(load_resource_icon(sys.calls()));
  }
  {
    auto sys = base();
    sys.info_error = "GetIconInfo failed";
    EXPECT_FALSE(load_resource_icon(sys.calls()));
  }
  {
    auto sys = base();
    sys.colour_error = "GetDIBits copied 0 of 1 scan lines";
    EXPECT_FALSE(load_resource_icon(sys.calls()));
  }
  {
    auto sys = base();
    sys.mask_error = "GetDIBits copied 0 of 1 scan lines";
    EXPECT_FALSE(load_resource_icon(sys.calls()));
  }
  {
    // With alpha of its own the mask's failure does not matter: it is not read.
    auto sys = base();
    // Alpha 1 in the only pixel already counts as alpha of its own.
    sys.colour = {0, 0, 0, 1};
    sys.mask_error = "unreadable";
    EXPECT_TRUE(load_resource_icon(sys.calls()));
  }
}

// Uses the default calls on the real icon; its width must equal the large icon width metric.
TEST(ResourceIcon, ReadsTheProgramsOwnIconAtTheSystemSize) {
  auto image = load_resource_icon();
  ASSERT_TRUE(image) << "the icon group is compiled into the program";
  const auto side = static_cast<std::uint32_t>(
      platform::get_system_metric(platform::system_metric::large_icon_width));
  EXPECT_EQ(image->width, side);
  EXPECT_EQ(image->pixels.size(), std::size_t{side} * image->height * 4);
  // The rounded corner is clear, the face is blue and opaque.
  EXPECT_EQ(image->pixels[3], 0);
  // Byte offset of column 2 on the middle row, at four bytes per pixel; +3 is its alpha.
  const std::size_t centre_left = (std::size_t{image->height / 2} * side + 2) * 4;
  EXPECT_EQ(image->pixels[centre_left + 3], 255);
  EXPECT_GT(image->pixels[centre_left + 2], image->pixels[centre_left]);  // blue over red
}

// load_resource_icon_at reads one image of the group at an exact side. At the system's side, the
// result must equal load_resource_icon's byte for byte.
TEST(ResourceIcon, ReadsEveryImageOfTheGroupAtItsOwnSide) {
  const auto at_system_size = load_resource_icon();
  ASSERT_TRUE(at_system_size);
  for (const std::uint32_t side : ICON_GROUP_SIDES) {
    SCOPED_TRACE(side);
    auto image = load_resource_icon_at(side);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, side);
    EXPECT_EQ(image->height, side);
    EXPECT_EQ(image->pixels.size(), std::size_t{side} * side * 4);
    // The same picture: clear corner, opaque face.
    EXPECT_EQ(image->pixels[3], 0);
    // Alpha byte of the centre pixel.
    EXPECT_EQ(image->pixels[(std::size_t{side / 2} * side + side / 2) * 4 + 3], 255);
    if (side == at_system_size->width) {
      EXPECT_EQ(*image, *at_system_size);
    }
  }
}

}  // namespace
}  // namespace vandrel::context
