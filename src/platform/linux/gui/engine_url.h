// Addresses as the browser engine reports them, read with GLib's URI parser:
// the navigation hook's parsed target, whether the engine can show an address,
// and the local-page test of page calls.
#pragma once

#include <string_view>

#include "platform/url.h"

namespace vandrel::platform {

// The scheme lower-cased, the host as written (absent when the address has
// none), href the address unchanged.
url url_from_engine(std::string_view address);

// True for the schemes whose addresses WebKitGTK loads into a frame: http,
// https, about, data, blob, file, its GResource scheme "resource" and the
// local origin's. A navigation to any other address fails in whatever frame it
// is made, before any request.
bool engine_can_show(const url& address);

// True when the address has the scheme and the host of local_origin(); path,
// query and port play no part.
bool is_local_page(std::string_view address);

}  // namespace vandrel::platform
