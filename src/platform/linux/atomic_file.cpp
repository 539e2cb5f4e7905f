// Atomic file replacement on POSIX. Stands in for a Windows write to a
// temporary file followed by ReplaceFile/MoveFileEx. The text goes to an
// unnamed file in the target's folder (O_TMPFILE), so that a process killed
// while it writes leaves nothing behind; once complete and fsync'ed, the file
// is linked under a unique name in the same folder (so rename stays on one file
// system), renamed over the target, and the folder fsync'ed so that the rename
// itself survives a power loss. Where the file system has no unnamed files, a
// named temporary file is written instead. Temporaries of the pattern
// "<name>.tmp-<16 hex digits>" that an interrupted earlier write left behind
// are removed before each write.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/linux/unique_fd.h"
#include "platform/random.h"

namespace vandrel::platform {
namespace {

constexpr std::string_view temporary_infix = ".tmp-";
constexpr std::size_t suffix_digits = 16;
constexpr int max_link_hops = 40;  // as many as the kernel follows in one lookup

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string random_suffix() {
  std::uint64_t bits = 0;
  if (const result<std::string> drawn = random_bytes(sizeof bits))
    std::memcpy(&bits, drawn->data(), sizeof bits);
  else
    bits = static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(time(nullptr));
  char text[suffix_digits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += std::string(temporary_infix) + random_suffix();
  return temporary;
}

const char* folder_of(const std::filesystem::path& path, std::string& storage) {
  storage = path.parent_path().native();
  return storage.empty() ? "." : storage.c_str();
}

// The regular file at the end of a chain of symbolic links, or the path itself
// when there is no link or the chain ends in something other than a regular
// file (which the rename then replaces). A link to a file not yet made gives
// that file, when its folder exists.
std::filesystem::path write_target(const std::filesystem::path& file) {
  std::filesystem::path at = file;
  for (int hop = 0; hop <= max_link_hops; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (at == file) return file;
      std::string folder;
      struct stat parent {};
      return ::stat(folder_of(at, folder), &parent) == 0 && S_ISDIR(parent.st_mode) ? at : file;
    }
    if (S_ISREG(info.st_mode)) return at;
    if (!S_ISLNK(info.st_mode)) return file;
    std::error_code failure;
    const std::filesystem::path next = std::filesystem::read_symlink(at, failure);
    if (failure) return file;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return file;
}

bool is_leftover_of(std::string_view entry, std::string_view target_name) {
  if (!entry.starts_with(target_name)) return false;
  entry.remove_prefix(target_name.size());
  if (!entry.starts_with(temporary_infix)) return false;
  entry.remove_prefix(temporary_infix.size());
  return entry.size() == suffix_digits && std::all_of(entry.begin(), entry.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Removes the temporaries of earlier writes that were killed between creating
// and renaming them: regular files of this user, of the exact pattern only.
void remove_leftovers(const std::filesystem::path& target) {
  std::string storage;
  const std::filesystem::path folder = folder_of(target, storage);
  const std::string name = target.filename().native();
  std::error_code failure;
  for (std::filesystem::directory_iterator entries(folder, failure), end;
       !failure && entries != end; entries.increment(failure)) {
    const std::filesystem::path& entry = entries->path();
    if (!is_leftover_of(entry.filename().native(), name)) continue;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
      ::unlink(entry.c_str());
  }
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

// Writes the text, gives the file the old file's permission bits and flushes it.
status fill(int fd, std::string_view contents, std::optional<mode_t> mode,
            const std::string& name) {
  status done = write_all(fd, contents, name);
  if (done && mode && ::fchmod(fd, *mode) != 0)
    done = fail(system_error("cannot set the mode of " + name));
  if (done && ::fsync(fd) != 0) done = fail(system_error("cannot flush " + name));
  return done;
}

bool link_unnamed(int fd, const std::filesystem::path& name) {
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  // Without /proc; this form needs CAP_DAC_READ_SEARCH.
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The finished text as an unnamed file, then linked beside the target. Nothing
// when the file system or the process cannot do this: the caller then writes
// a named temporary file.
std::optional<result<std::filesystem::path>> write_unnamed(const std::filesystem::path& target,
                                                           std::string_view contents,
                                                           std::optional<mode_t> mode) {
  std::string storage;
  const unique_fd file(::open(folder_of(target, storage), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!file) return std::nullopt;
  const int fd = file.get();
  std::optional<result<std::filesystem::path>> outcome;
  if (status done = fill(fd, contents, mode, target.string()); !done) {
    outcome = std::unexpected(done.error());
  } else {
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::filesystem::path temporary = temporary_beside(target);
      if (link_unnamed(fd, temporary)) {
        outcome = temporary;
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  return outcome;
}

result<std::filesystem::path> write_named(const std::filesystem::path& target,
                                          std::string_view contents, std::optional<mode_t> mode) {
  std::filesystem::path temporary;
  unique_fd file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temporary = temporary_beside(target);
    file.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file && errno != EEXIST) return fail(system_error("cannot create " + temporary.string()));
  }
  if (!file) return fail("cannot create a temporary file beside " + target.string());
  status done = fill(file.get(), contents, mode, temporary.string());
  // Closed here, since a failed close can mean that the text never reached the disk.
  if (::close(file.release()) != 0 && done)
    done = fail(system_error("cannot close " + temporary.string()));
  if (!done) {
    ::unlink(temporary.c_str());
    return std::unexpected(done.error());
  }
  return temporary;
}

// Makes the folder's entry of the renamed file durable. Not every file system
// allows fsync on a folder; the replacement has happened either way.
void sync_folder(const std::filesystem::path& target) {
  std::string storage;
  const unique_fd folder(::open(folder_of(target, storage), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) (void)::fsync(folder.get());
}

}  // namespace

status write_file_atomically(const std::filesystem::path& file, std::string_view contents) {
  const std::filesystem::path target = write_target(file);
  remove_leftovers(target);

  std::optional<mode_t> mode;
  if (struct stat old{}; ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    mode = old.st_mode & 0777;

  auto temporary = write_unnamed(target, contents, mode);
  if (!temporary) temporary = write_named(target, contents, mode);
  if (!*temporary) return std::unexpected(temporary->error());

  if (::rename((*temporary)->c_str(), target.c_str()) != 0) {
    const std::string failure =
        system_error("cannot rename " + (*temporary)->string() + " to " + target.string());
    ::unlink((*temporary)->c_str());
    return fail(failure);
  }
  sync_folder(target);
  return {};
}

}  // namespace vandrel::platform
