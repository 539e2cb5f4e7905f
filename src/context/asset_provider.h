// The asset provider: the shell's only way to the compiled-in pages. It holds its
// own copy of the page table and decodes a page on every request.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_page_table.h"
#include "platform/app.h"

namespace vandrel::context {

class asset_provider final : public platform::asset_source {
 public:
  explicit asset_provider(embedded_page_table table);

  // Does nothing: the table needs no preparation.
  void provider_setup() const override;
  // The decoded page for an exact, byte-wise key match; nothing for an unknown
  // key or a stream that does not decode. Nothing is cached.
  std::optional<std::string> get_asset(std::string_view key) const override;
  // The rows in stored order, with their stored (compressed) bytes.
  std::span<const asset_entry> list_assets() const;
  // The global hashes, then the key's own ones.
  std::vector<csp_hash> asset_csp_hashes(std::string_view key) const;

 private:
  // Immutable once built, so copies of the provider share it.
  std::shared_ptr<const embedded_page_table> table_;
};

}  // namespace vandrel::context
