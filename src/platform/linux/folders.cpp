// Per-user folders after the XDG base-directory rules (stand-ins for the
// Windows known folders; see folders.h).
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace

result<std::filesystem::path> roaming_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
result<std::filesystem::path> local_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

result<std::filesystem::path> runtime_dir() {
  if (auto dir = absolute_env("XDG_RUNTIME_DIR"); !dir.empty()) return dir;
  // No session runtime folder: a private folder of the user under /tmp,
  // accepted only when it is ours, a real folder and closed to others.
  const std::filesystem::path dir = "/tmp/vandrel-runtime-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create " + dir.string());
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0)
    return fail(dir.string() + " is not a private folder of this user");
  return dir;
}

}  // namespace vandrel::platform
