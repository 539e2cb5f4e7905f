/*
 * Tests brotli_decode on a page packed at build time, on the smallest complete stream, and on cut,
 * damaged or random input. Every one of the bad inputs must give an error, not partial output.
 */
#include "platform/brotli.h"

#include <gtest/gtest.h>

#include <vector>

#include "context/embedded_page_table.h"

namespace vandrel::platform {
namespace {

// The pages packed at build time serve as real streams.
std::span<const std::uint8_t> stored_page() { return context::packed_page_entries()[1].stored; }

TEST(BrotliDecode, DecodesACompleteStream) {
  const auto page = brotli_decode(stored_page());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), context::packed_page_decoded_sizes()[1]);
  EXPECT_TRUE(page->ends_with("</html>\n"));
}

TEST(BrotliDecode, EmptyStreamDecodesToNothingButIsValid) {
  // The smallest complete stream: one empty last meta-block.
  const std::vector<std::uint8_t> empty_stream{0x06};
  const auto out = brotli_decode(empty_stream);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
}

TEST(BrotliDecode, RefusesTruncatedOrDamagedInput) {
  const auto good = stored_page();
  // Cuts at 0, 1, half and one short of the end; none of them is a complete stream.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 1}) {
    const std::vector<std::uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_FALSE(brotli_decode(part)) << "cut at " << cut;
  }
  std::vector<std::uint8_t> damaged(good.begin(), good.end());
  // Inverts every fifth byte, starting at index 4.
  for (std::size_t i = 4; i < damaged.size(); i += 5) damaged[i] = ~damaged[i];
  EXPECT_FALSE(brotli_decode(damaged));
  const std::vector<std::uint8_t> noise{0xFF, 0x00, 0xFF, 0x00, 0x12, 0x34};
  EXPECT_FALSE(brotli_decode(noise));
}

}  // namespace
}  // namespace vandrel::platform
