/*
 * Tests for the table of two compressed pages and for the asset provider that serves them. The
 * provider decodes a page only when its exact key is asked for and lists the stored bytes
 * undecoded. It reports content-security hashes with the global ones first, then the page's own. A
 * damaged stream yields nothing for that entry only. Copies share one table and can decode from
 * several threads at once. decoded_size_of gives each page's expected decoded size from a size
 * list parallel to the packed entries.
 */
#include "context/asset_provider.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "context/embedded_page_table.h"

namespace vandrel::context {
namespace {

// Linear search by key, indexing the parallel decoded-size list with the same position. An unknown
// key gives 0, which makes any size check against it fail.
std::size_t decoded_size_of(std::string_view key) {
  const auto entries = packed_page_entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].asset_key == key) return packed_page_decoded_sizes()[i];
  return 0;
}

TEST(EmbeddedPageTable, HoldsTheTwoPagesInOrderWithoutHashes) {
  const embedded_page_table table = make_embedded_page_table();
  ASSERT_EQ(table.assets.size(), 2u);
  EXPECT_EQ(table.assets[0].asset_key, "/loading.html");
  EXPECT_EQ(table.assets[1].asset_key, "/error.html");
  EXPECT_TRUE(table.global_csp_hashes.empty());
  EXPECT_TRUE(table.page_csp_hashes.empty());
  for (const asset_entry& entry : table.assets) {
    // One complete stream with a 22-bit window starts with 0x1B.
    ASSERT_FALSE(entry.stored.empty());
    EXPECT_EQ(entry.stored[0], 0x1B) << entry.asset_key;
    // Stored bytes smaller than the decoded size show each page really is compressed.
    EXPECT_LT(entry.stored.size(), decoded_size_of(entry.asset_key)) << entry.asset_key;
  }
}

TEST(AssetProvider, DecodesEachPageToItsSourceSize) {
  const asset_provider provider(make_embedded_page_table());
  provider.provider_setup();  // no effect
  for (const char* key : {"/loading.html", "/error.html"}) {
    const auto page = provider.get_asset(key);
    ASSERT_TRUE(page) << key;
    EXPECT_EQ(page->size(), decoded_size_of(key)) << key;
    EXPECT_TRUE(page->starts_with("<!DOCTYPE html>")) << key;
    // A second decode compares equal by content, so decoding has no lasting state.
    EXPECT_EQ(provider.get_asset(key), page) << "decoding again gives the same page";
  }
}

TEST(AssetProvider, MatchesKeysByteForByte) {
  const asset_provider provider(make_embedded_page_table());
  // Keys match byte for byte: no slash is added, case is not folded, a trailing slash or space is
  // not trimmed, a query is not stripped, and "/" has no index fallback.
  for (const char* key :
       {"loading.html", "/Loading.html", "/loading.html/", "/loading.htm", "/LOADING.HTML",
        "//loading.html", "/loading.html ", "/loading", "", "/", "/index.html", "/error.html?x"}) {
    EXPECT_FALSE(provider.get_asset(key)) << '"' << key << '"';
  }
}

TEST(AssetProvider, ListsStoredBytesInStoredOrder) {
  const embedded_page_table table = make_embedded_page_table();
  const asset_provider provider(table);
  const auto listed = provider.list_assets();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].asset_key, "/loading.html");
  EXPECT_EQ(listed[1].asset_key, "/error.html");
  for (std::size_t i = 0; i < 2; ++i) {
    // The constant bytes themselves, still compressed.
    EXPECT_EQ(listed[i].stored.data(), table.assets[i].stored.data());
    EXPECT_EQ(listed[i].stored.size(), table.assets[i].stored.size());
  }
}

TEST(AssetProvider, YieldsNoContentSecurityHashes) {
  const asset_provider provider(make_embedded_page_table());
  for (const char* key : {"/loading.html", "/error.html", "/missing.html", ""})
    EXPECT_TRUE(provider.asset_csp_hashes(key).empty()) << key;
}

TEST(AssetProvider, ReportsHashesGlobalFirstThenThePagesOwn) {
  // static constexpr arrays keep the spans the table holds valid for the provider's whole life.
  static constexpr std::array global{csp_hash{"sha256-g"}};
  static constexpr std::array own{csp_hash{"sha256-a"}, csp_hash{"sha256-b"}};
  static constexpr std::array pages{page_csp_entry{"/loading.html", own}};
  const asset_provider provider(embedded_page_table{packed_page_entries(), global, pages});
  const auto hashes = provider.asset_csp_hashes("/loading.html");
  // One global hash plus the page's two gives three. A page without its own hashes gets only the
  // global one.
  ASSERT_EQ(hashes.size(), 3u);
  EXPECT_EQ(hashes[0].value, "sha256-g");
  EXPECT_EQ(hashes[2].value, "sha256-b");
  EXPECT_EQ(provider.asset_csp_hashes("/error.html").size(), 1u);
}

TEST(AssetProvider, DamagedStreamGivesNothing) {
  // Variants of the first packed page: the last byte dropped, only the first half kept, every
  // seventh byte from index 8 XORed with 0x5A, a nonsense four-byte header, and no bytes at all.
  const auto good = packed_page_entries()[0].stored;
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> half(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> flipped(good.begin(), good.end());
  // Starting at index 8 leaves the first eight bytes as they are, so damage is only after them.
  for (std::size_t i = 8; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
  std::vector<std::uint8_t> bad_header{0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<std::uint8_t> empty;

  const std::array entries{asset_entry{"/truncated", truncated}, asset_entry{"/half", half},
                           asset_entry{"/flipped", flipped},     asset_entry{"/header", bad_header},
                           asset_entry{"/empty", empty},         asset_entry{"/good", good}};
  const asset_provider provider(embedded_page_table{entries, {}, {}});
  for (const char* key : {"/truncated", "/half", "/flipped", "/header", "/empty"})
    EXPECT_FALSE(provider.get_asset(key)) << key;
  // The intact entry in the same table still decodes, so a bad stream fails only its own lookup.
  EXPECT_TRUE(provider.get_asset("/good"));
}

TEST(AssetProvider, CopiesShareTheTableAndServeFromManyThreads) {
  const asset_provider provider(make_embedded_page_table());
  // The copy lists from the same data pointer, so it shares the table rather than duplicating it.
  const asset_provider copy = provider;
  EXPECT_EQ(copy.list_assets().data(), provider.list_assets().data());
  const auto expected = provider.get_asset("/error.html");
  std::vector<std::thread> threads;
  std::array<bool, 8> same{};
  // Eight threads each decode the same page 20 times through the copy. Each writes only its own
  // slot in `same`, which is read after every join.
  for (std::size_t t = 0; t < same.size(); ++t)
    threads.emplace_back([&, t] {
      bool ok = true;
      for (int i = 0; i < 20; ++i) ok = ok && copy.get_asset("/error.html") == expected;
      same[t] = ok;
    });
  for (auto& thread : threads) thread.join();
  for (bool ok : same) EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace vandrel::context
