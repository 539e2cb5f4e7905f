// The per-user known folders through SHGetKnownFolderPath: roaming and local
// application data. The per-session folder is the user's temporary folder
// (GetTempPathW); the Windows single-instance objects live in the session's
// object namespace instead and do not use it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id, const char* what) {
  wchar_t* path = nullptr;
  const HRESULT code = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  if (FAILED(code) || path == nullptr) {
    if (path != nullptr) CoTaskMemFree(path);
    return fail(std::string("cannot find the ") + what +
                " folder: " + system_error_text(static_cast<unsigned long>(code)));
  }
  std::filesystem::path found(path);
  CoTaskMemFree(path);
  return found;
}

}  // namespace

result<std::filesystem::path> roaming_data_dir() {
  return known_folder(FOLDERID_RoamingAppData, "roaming application data");
}

result<std::filesystem::path> local_data_dir() {
  return known_folder(FOLDERID_LocalAppData, "local application data");
}

}  // namespace vandrel::platform
