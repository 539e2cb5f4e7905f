// The web view of a shell window, as the window part of the GTK backend sees
// it: a widget to put in the window, and the layer's native web view. No type
// of the browser engine shows here, so that the engine's part of the backend
// (webkit_view.h and its sources) stays behind this header.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "platform/native.h"

namespace vandrel::platform {

// The application's own pages are served under this scheme, at this origin
// (local_origin()).
inline constexpr std::string_view app_page_scheme = "vandrel-app";
inline constexpr std::string_view app_page_origin = "vandrel-app://localhost";

class gtk_webview : public native_webview {
 public:
  // The view, to be put into the window, which then owns it.
  virtual GtkWidget* widget() = 0;
};

// The web view of `window`, with the shell's browser environment, page
// serving, navigation hook and page calls attached.
result<std::unique_ptr<gtk_webview>> make_gtk_webview(const window_handle& window);

}  // namespace vandrel::platform
