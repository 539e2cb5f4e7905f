// Atomic file replacement on POSIX. Stands in for a Windows write to a
// temporary file followed by ReplaceFile/MoveFileEx: a uniquely named file in
// the same folder (so rename stays on one file system), written in full,
// fsync'ed, renamed over the target, and the folder fsync'ed so that the rename
// itself survives a power loss.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace vandrel::platform {
namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string random_suffix() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(time(nullptr));
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

status write_all(int fd, std::string_view contents, const std::string& name) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("cannot write " + name));
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Makes the folder's entry of the renamed file durable. Not every file system
// allows fsync on a folder; the replacement has happened either way.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

status write_file_atomically(const std::filesystem::path& file, std::string_view contents) {
  const std::filesystem::path folder = file.parent_path();
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = file;
    temporary += ".tmp-" + random_suffix();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(system_error("cannot create " + temporary.string()));
  }
  if (fd < 0) return fail("cannot create a temporary file beside " + file.string());

  status done = write_all(fd, contents, temporary.string());
  if (done && ::fsync(fd) != 0) done = fail(system_error("cannot flush " + temporary.string()));
  if (::close(fd) != 0 && done) done = fail(system_error("cannot close " + temporary.string()));
  if (done && ::rename(temporary.c_str(), file.c_str()) != 0)
    done = fail(system_error("cannot rename " + temporary.string() + " to " + file.string()));
  if (!done) {
    ::unlink(temporary.c_str());
    return done;
  }
  sync_folder(folder);
  return {};
}

}  // namespace vandrel::platform
