// The eleven built-in permission manifests of the shell's command groups and
// of the window-geometry plug-in.
#pragma once

#include "context/permission_model.h"

namespace vandrel::context {

// "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
// "core:resources", "core:tray", "core:webview", "core:window", "window-state".
sorted_map<permission_manifest> build_manifests();

}  // namespace vandrel::context
