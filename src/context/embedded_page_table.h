// The table of the compiled-in local pages: each row an asset key and the page's
// stored (Brotli-compressed) bytes. The value refers to constant data only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vandrel::context {

// A content-security-policy hash ("sha256-..." and the like).
struct csp_hash {
  std::string_view value;
};

struct asset_entry {
  std::string_view asset_key;  // "/loading.html": one leading "/", matched byte for byte
  std::span<const std::uint8_t> stored;
};

struct page_csp_entry {
  std::string_view asset_key;
  std::span<const csp_hash> hashes;
};

struct embedded_page_table {
  std::span<const asset_entry> assets;  // in stored order
  std::span<const csp_hash> global_csp_hashes;
  std::span<const page_csp_entry> page_csp_hashes;
};

// The table of the pages compiled into the program: "/loading.html", then "/error.html".
embedded_page_table make_embedded_page_table();

// Written at build time from web/ by the page packer.
std::span<const asset_entry> packed_page_entries();
// The pages' decoded sizes, in the order of packed_page_entries().
std::span<const std::size_t> packed_page_decoded_sizes();

}  // namespace vandrel::context
