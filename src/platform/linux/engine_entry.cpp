// The engine module's entry point (engine_module.h): its table of the browser's
// and the HTTP client's functions, defined in this module.
#include "platform/linux/engine_module.h"

#include "platform/linux/gui/webview_gtk.h"

extern "C" [[gnu::visibility("default")]] const vandrel::platform::engine_module*
vandrel_engine_module() {
  using namespace vandrel::platform;
  static const engine_module table{VANDREL_BUILD_VERSION, sizeof(engine_module), &http_get_hop,
                                   &resolve_location,     &http_user_agent,      &parse_url,
                                   &make_gtk_webview};
  return &table;
}
