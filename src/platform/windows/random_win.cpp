// The system random source: BCryptGenRandom with the system's preferred
// generator.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "platform/random.h"

namespace vandrel::platform {

// Fills the string in pieces of at most 1 MiB, each straight from the system's preferred
// generator: 2.5 MiB takes three calls of 1, 1 and 0.5 MiB. A count of zero makes no call, and the
// first nonzero status fails with that status in hex.
result<std::string> random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - filled, 1u << 20));
    const NTSTATUS code = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + filled),
                                          chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (code != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "BCryptGenRandom failed (status 0x%08lx)",
                    static_cast<unsigned long>(code));
      return fail(text);
    }
    filled += chunk;
  }
  return bytes;
}

}  // namespace vandrel::platform
