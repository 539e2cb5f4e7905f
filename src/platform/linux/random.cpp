// The system random source on Linux: getrandom(2), which waits only until the
// kernel's pool has been seeded once after boot. Stands in for
// BCryptGenRandom.
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace vandrel::platform {

result<std::string> random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace vandrel::platform
