# The Linux build: the GTK backend of the window shell over the Linux system
# backend, the executable, its tests, its installation and package.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)

set(GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GEN_DIR})

# Build-time helpers and the sources they generate, as object libraries.
add_subdirectory(tools)

include(cmake/portable.cmake)

# --- the Linux system backend ----------------------------------------------------
# Threads, environment, folders, HTTP, Brotli, the icon resource, the
# single-instance lock and hand-off socket, the random source.
add_library(vandrel_platform_system STATIC
  src/platform/linux/atomic_file.cpp
  src/platform/linux/brotli.cpp
  src/platform/linux/env.cpp
  src/platform/linux/folders.cpp
  src/platform/linux/http_curl.cpp
  src/platform/linux/icon_resource.cpp
  src/platform/linux/instance_unix.cpp
  src/platform/linux/process.cpp
  src/platform/linux/random.cpp
  src/platform/linux/regular_file.cpp
  src/platform/linux/thread.cpp
  src/platform/linux/url_curl.cpp)
target_link_libraries(vandrel_platform_system PUBLIC vandrel_platform_common
  PRIVATE vandrel_options vandrel_root_certificates vandrel_icon_group
  PkgConfig::CURL PkgConfig::BROTLIDEC PkgConfig::PIXBUF PkgConfig::GLIB)
add_library(vandrel_system_backend INTERFACE)
target_link_libraries(vandrel_system_backend INTERFACE vandrel_platform_system)

# --- the GTK backend of the window shell -------------------------------------------
# The window shell's portable half with its native half on GTK: windows, WebKitGTK
# web views, the tray (XEmbed, or a StatusNotifierItem with its menu over dbusmenu).
# The web view's part (webview_gtk.h and the sources behind it) is the only one
# that sees WebKit.
add_library(vandrel_platform_gtk STATIC
  src/platform/linux/gui/app_gtk.cpp
  src/platform/linux/gui/engine_url.cpp
  src/platform/linux/gui/page_call_gtk.cpp
  src/platform/linux/gui/pixbuf.cpp
  src/platform/linux/gui/popup_gtk.cpp
  src/platform/linux/gui/tray_gtk.cpp
  src/platform/linux/gui/tray_sni.cpp
  src/platform/linux/gui/webview_gtk.cpp
  src/platform/linux/gui/window_gtk.cpp)
target_link_libraries(vandrel_platform_gtk PUBLIC vandrel_window_shell_core vandrel_platform_system
  PRIVATE vandrel_options vandrel_page_call_script PkgConfig::GTK PkgConfig::WEBKIT
  PkgConfig::GLIB PkgConfig::DBUSMENU PkgConfig::X11 nlohmann_json::nlohmann_json)

add_executable(qorvantessary src/main.cpp)
target_link_libraries(qorvantessary PRIVATE vandrel_options vandrel_shell vandrel_platform_gtk)

if(VANDREL_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

include(cmake/install.cmake)
