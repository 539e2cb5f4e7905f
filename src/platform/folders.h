// Per-user folders. Stand-ins for the Windows known folders:
//   roaming application data -> $XDG_CONFIG_HOME (default ~/.config)
//   local application data   -> $XDG_DATA_HOME (default ~/.local/share)
//   per-session objects       -> $XDG_RUNTIME_DIR, else a private 0700 folder of the user
// Relative or empty XDG values are ignored, as the XDG rules say. The runtime
// folder is used only when it belongs to the user and nobody else may write to
// it; otherwise the private folder "vandrel-runtime-<uid>" in $TMPDIR (default
// /tmp) takes its place, with one line on standard error.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vandrel::platform {

result<std::filesystem::path> roaming_data_dir();
result<std::filesystem::path> local_data_dir();
result<std::filesystem::path> runtime_dir();

}  // namespace vandrel::platform
