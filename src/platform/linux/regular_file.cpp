// Bounded reading of a regular file on POSIX (the Windows counterpart opens
// with CreateFile and checks GetFileType). The path is opened with O_NONBLOCK,
// so that a FIFO without a writer does not block the open; the type is taken
// from the open descriptor (fstat), so the file cannot be swapped between the
// check and the read; and the read stops one byte past the limit, so a device
// that never ends (/dev/zero) or a file that grows meanwhile costs no more.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace vandrel::platform {

result<std::string> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes) {
  const unique_fd opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened) return fail("cannot open " + file.string() + ": " + std::strerror(errno));
  const int fd = opened.get();

  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot inspect " + file.string());
  if (!S_ISREG(info.st_mode)) return fail(file.string() + " is not a regular file");
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_bytes)
    return fail(file.string() + " is larger than " + std::to_string(max_bytes) + " bytes");

  std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() > max_bytes)
        return fail(file.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
      text.resize(std::min(text.size() * 2, max_bytes + 1));
    }
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    return fail("cannot read " + file.string() + ": " + std::strerror(errno));
  }
  text.resize(filled);
  return text;
}

}  // namespace vandrel::platform
