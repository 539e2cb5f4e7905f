// The one result type of fallible calls: a value, or an error with its message.
// Errors are values; exceptions never cross the platform layer.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vandrel {

struct error {
  std::string message;
};

template <class T>
using result = std::expected<T, error>;

using status = result<void>;

inline std::unexpected<error> fail(std::string message) {
  return std::unexpected<error>(error{std::move(message)});
}

}  // namespace vandrel
