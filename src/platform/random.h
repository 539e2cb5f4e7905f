// The system's random source, for secrets such as the invoke key.
#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace vandrel::platform {

// `count` bytes from the system's cryptographic random source; an error with
// the system's reason when it fails.
result<std::string> random_bytes(std::size_t count);

}  // namespace vandrel::platform
