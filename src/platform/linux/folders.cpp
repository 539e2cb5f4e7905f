// Per-user folders after the XDG base-directory rules (stand-ins for the
// Windows known folders; see folders.h).
#include "platform/folders.h"
#include "platform/linux/runtime_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace vandrel::platform {
namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path{};
}

result<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return std::filesystem::path(entry->pw_dir);
  return fail("the home folder of the user cannot be found");
}

result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_below_home) {
  if (auto dir = absolute_env(variable); !dir.empty()) return dir;
  auto home = home_dir();
  if (!home) return std::unexpected(home.error());
  return *home / fallback_below_home;
}

// The XDG rule for the runtime folder: the user's own, and nobody else may
// write to it. Anyone who can would be able to take the lock or the endpoint's
// name first, and a second launch would hand its arguments to them.
bool is_private_folder(const std::filesystem::path& dir) {
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder of the user under $TMPDIR (or /tmp), accepted only when it is a
// real folder, ours and closed to others.
result<std::filesystem::path> private_fallback() {
  std::filesystem::path parent = absolute_env("TMPDIR");
  if (parent.empty()) parent = "/tmp";
  const std::filesystem::path dir = parent / ("vandrel-runtime-" + std::to_string(getuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0)
    return fail(dir.string() + " is not a private folder of this user");
  return dir;
}

// One line on standard error for each rejected folder, however often it is asked for.
void warn_once(const std::string& about, const std::string& message) {
  static std::mutex lock;
  static std::set<std::string> warned;
  std::lock_guard held(lock);
  if (warned.insert(about).second) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

result<std::filesystem::path> roaming_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
result<std::filesystem::path> local_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

result<std::filesystem::path> runtime_dir() {
  const std::filesystem::path given = absolute_env("XDG_RUNTIME_DIR");
  if (!given.empty() && is_private_folder(given)) return given;
  auto fallback = private_fallback();
  if (!given.empty()) {
    const std::string instead =
        fallback ? "using " + fallback->string() + " instead" : fallback.error().message;
    warn_once(given.string(), "XDG_RUNTIME_DIR " + given.string() +
                                  " is not a folder of this user closed to others; " + instead);
  }
  return fallback;
}

}  // namespace vandrel::platform
