// Per-user folders. Stand-ins for the Windows known folders:
//   roaming application data -> $XDG_CONFIG_HOME (default ~/.config)
//   local application data   -> $XDG_DATA_HOME (default ~/.local/share)
// Relative or empty XDG values are ignored, as the XDG rules say.
//
// Paths are std::filesystem::path, the system's own form. Where a path's text
// crosses the layer as a string (in a message, a file, a page), it is UTF-8:
// a Windows backend converts with u8string(), not string(), which would go
// through the ANSI code page.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vandrel::platform {

result<std::filesystem::path> roaming_data_dir();
result<std::filesystem::path> local_data_dir();

}  // namespace vandrel::platform
