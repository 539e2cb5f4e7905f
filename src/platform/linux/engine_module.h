// The part of the Linux backend that only a first instance loads: the embedded
// browser (WebKitGTK: the web view with page serving on the application's
// scheme, page calls, popups and the navigation hook) and the HTTP client with
// its URL parser (libcurl). It is a module beside the executable,
// libqorvantessary-engine.so, opened once with dlopen when the first web view
// or the first URL or HTTP call needs it. A second launch, which only hands
// its arguments over and exits before either, never binds those libraries
// (nor libsoup, JavaScriptCore and curl's TLS, LDAP and SSH libraries), which
// used to be most of its time.
//
// The boundary is this table of the functions that http.h, url.h and
// webview_gtk.h declare. The module fills it with its own definitions; the
// executable defines the same functions by calling through the table. Only
// GTK types are native ones here: the web view comes back as a widget for the
// window to hold. The module calls the window-shell layer (the callback guard,
// page serving, the core's entry points, a window's frame) in the executable,
// which exports the layer's functions for it (engine_imports.list).
//
// Module and executable are built together by one compiler; the table carries
// the build's version and its own size, so that a module of another build is
// refused rather than called.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/result.h"
#include "platform/url.h"

namespace vandrel::platform {

class gtk_webview;
class window_handle;

struct engine_module {
  const char* version;
  std::size_t size;  // sizeof(engine_module) of the module's build

  decltype(&http_get_hop) get_hop;
  decltype(&resolve_location) resolve;
  decltype(&http_user_agent) user_agent;
  decltype(&parse_url) parse;
  result<std::unique_ptr<gtk_webview>> (*make_webview)(const window_handle& window);
};

// The module's one entry point:
//   extern "C" const engine_module* vandrel_engine_module();
inline constexpr const char* engine_module_entry = "vandrel_engine_module";

// The module's table, opened at the first call; callers on other threads
// meanwhile wait for it. A module that cannot be opened, or belongs to another
// build, ends the process as a failed run does, with the loader's message.
const engine_module& loaded_engine_module();

}  // namespace vandrel::platform
