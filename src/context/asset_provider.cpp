/*
 * Serves the compiled-in pages through the platform asset_source interface from a shared,
 * immutable copy of the page table, decoding a page's Brotli bytes each time it is asked for.
 */
#include "context/asset_provider.h"

#include "platform/brotli.h"

namespace vandrel::context {

asset_provider::asset_provider(embedded_page_table table)
    : table_(std::make_shared<const embedded_page_table>(table)) {}

void asset_provider::provider_setup() const {}

std::optional<std::string> asset_provider::get_asset(std::string_view key) const {
  // A linear scan in stored order, so when two rows share a key only the first is ever decoded.
  for (const asset_entry& entry : table_->assets)
    if (entry.asset_key == key) return platform::brotli_decode(entry.stored);
  return std::nullopt;
}

std::span<const asset_entry> asset_provider::list_assets() const { return table_->assets; }

std::vector<csp_hash> asset_provider::asset_csp_hashes(std::string_view key) const {
  std::vector<csp_hash> hashes(table_->global_csp_hashes.begin(), table_->global_csp_hashes.end());
  for (const page_csp_entry& page : table_->page_csp_hashes)
    if (page.asset_key == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  return hashes;
}

}  // namespace vandrel::context
