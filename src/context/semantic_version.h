// Versions by Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH, optional
// "-" pre-release identifiers and "+" build metadata.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vandrel::context {

struct semantic_version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, in order
  std::vector<std::string> build;        // build metadata identifiers

  bool operator==(const semantic_version&) const = default;
  // Precedence as SemVer defines it; build metadata only breaks ties, so that
  // the order agrees with ==.
  std::strong_ordering operator<=>(const semantic_version& other) const;
};

// SemVer precedence alone (build metadata ignored).
std::strong_ordering precedence(const semantic_version& a, const semantic_version& b);

// Numbers without leading zeros (a lone 0 is fine) and within 64 bits; nothing
// may follow the build metadata.
result<semantic_version> parse_semantic_version(std::string_view text);

}  // namespace vandrel::context
