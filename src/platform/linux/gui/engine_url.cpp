// Engine addresses through GUri: it lower-cases the scheme and keeps the host's
// case, as the URL Standard does for schemes that are not special.
#include "platform/linux/gui/engine_url.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/window.h"

namespace vandrel::platform {

url url_from_engine(std::string_view address) {
  url target;
  target.href = std::string(address);
  if (GUri* parsed = g_uri_parse(target.href.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {
    target.scheme = g_uri_get_scheme(parsed);
    if (const char* host = g_uri_get_host(parsed)) target.host = host;
    g_uri_unref(parsed);
  } else if (const char* scheme = g_uri_peek_scheme(target.href.c_str())) {
    target.scheme = scheme;  // interned by GLib
  }
  return target;
}

bool engine_can_show(const url& address) {
  static constexpr std::array<std::string_view, 7> built_in = {"http", "https", "about",   "data",
                                                               "blob", "file",  "resource"};
  if (std::ranges::find(built_in, address.scheme) != built_in.end()) return true;
  return address.scheme == url_from_engine(local_origin()).scheme;
}

bool is_local_page(std::string_view address) {
  const url page = url_from_engine(address);
  const url origin = url_from_engine(local_origin());
  return !page.scheme.empty() && page.scheme == origin.scheme && page.host && origin.host &&
         *page.host == *origin.host;
}

}  // namespace vandrel::platform
