// The windows of the GTK backend, as its other parts see them: GtkWindows with
// their frames as the X11 window manager reports them, and GDK's monitors.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/native.h"
#include "platform/window_placement.h"

namespace vandrel::platform {

// The shell window of `window`: a GtkWindow filled by its web view
// (webview_gtk.h), loading the start page, not shown yet.
result<native_window_parts> create_gtk_window(const window_handle& window,
                                              const webview_window_settings& settings);

// The frame that the window manager has put around a window, logical pixels;
// zero while it is not on the screen.
frame_extents frame_of_window(GtkWindow* window);

std::vector<monitor> gtk_monitors();
std::optional<monitor> gtk_primary_monitor();

}  // namespace vandrel::platform
