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
# Threads, environment, folders, Brotli, the icon resource, the single-instance
# lock and hand-off socket, the random source.
add_library(vandrel_platform_system STATIC
  src/platform/linux/atomic_file.cpp
  src/platform/linux/brotli.cpp
  src/platform/linux/env.cpp
  src/platform/linux/folders.cpp
  src/platform/linux/icon_resource.cpp
  src/platform/linux/instance_unix.cpp
  src/platform/linux/process.cpp
  src/platform/linux/random.cpp
  src/platform/linux/regular_file.cpp
  src/platform/linux/thread.cpp)
target_link_libraries(vandrel_platform_system PUBLIC vandrel_platform_common
  PRIVATE vandrel_options vandrel_icon_group PkgConfig::BROTLIDEC PkgConfig::PIXBUF PkgConfig::GLIB)
add_library(vandrel_system_backend INTERFACE)
target_link_libraries(vandrel_system_backend INTERFACE vandrel_platform_system)

# --- the engine: the embedded browser and the HTTP client -------------------------
# WebKitGTK and libcurl (with libsoup, JavaScriptCore and curl's TLS, LDAP and
# SSH libraries) are loaded only by a first instance: their code goes into a
# module beside the executable (platform/linux/engine_module.h), which the
# executable opens with dlopen. The two libraries below make the module, and
# tests link them directly in its place. Position-independent, with hidden
# symbols: the module's own definitions never give way to the executable's
# functions of the same names (those that call into the module).
set(VANDREL_ENGINE_MODULE qorvantessary-engine)
set_target_properties(vandrel_root_certificates vandrel_page_call_script PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The HTTP client and the URL parser (http.h, url.h) on libcurl.
add_library(vandrel_engine_http STATIC
  src/platform/linux/http_curl.cpp
  src/platform/linux/url_curl.cpp)
target_include_directories(vandrel_engine_http PUBLIC src)
target_link_libraries(vandrel_engine_http PRIVATE vandrel_options vandrel_root_certificates
  PUBLIC PkgConfig::CURL PkgConfig::GLIB)

# The web view of a shell window (webview_gtk.h) on WebKitGTK: page serving on
# the application's scheme, page calls, popups, the navigation hook.
add_library(vandrel_engine_web STATIC
  src/platform/linux/gui/engine_url.cpp
  src/platform/linux/gui/page_call_gtk.cpp
  src/platform/linux/gui/popup_gtk.cpp
  src/platform/linux/gui/webview_gtk.cpp)
target_include_directories(vandrel_engine_web PUBLIC src)
target_link_libraries(vandrel_engine_web PRIVATE vandrel_options vandrel_page_call_script
  nlohmann_json::nlohmann_json PUBLIC PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::GLIB)

set_target_properties(vandrel_engine_http vandrel_engine_web PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The module: its entry point and the two libraries. What it calls of the
# window-shell layer (the callback guard, page serving, the core's entry
# points, the window's frame) it finds in the executable, which exports the
# layer's symbols for it; -Bsymbolic binds its own names to itself.
add_library(${VANDREL_ENGINE_MODULE} MODULE src/platform/linux/engine_entry.cpp)
target_compile_definitions(${VANDREL_ENGINE_MODULE} PRIVATE
  VANDREL_BUILD_VERSION="${PROJECT_VERSION}")
target_link_libraries(${VANDREL_ENGINE_MODULE} PRIVATE vandrel_options vandrel_engine_http
  vandrel_engine_web)
target_link_options(${VANDREL_ENGINE_MODULE} PRIVATE LINKER:-Bsymbolic LINKER:-z,now)
set_target_properties(${VANDREL_ENGINE_MODULE} PROPERTIES CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# --- the GTK backend of the window shell -------------------------------------------
# The window shell's portable half with its native half on GTK: windows, the
# tray (XEmbed, or a StatusNotifierItem with its menu over dbusmenu). The web
# view of a window comes from the engine (make_gtk_webview, webview_gtk.h).
add_library(vandrel_platform_gtk STATIC
  src/platform/linux/gui/app_gtk.cpp
  src/platform/linux/gui/pixbuf.cpp
  src/platform/linux/gui/tray_gtk.cpp
  src/platform/linux/gui/tray_sni.cpp
  src/platform/linux/gui/window_gtk.cpp)
target_link_libraries(vandrel_platform_gtk PUBLIC vandrel_window_shell_core vandrel_platform_system
  PRIVATE vandrel_options PkgConfig::GTK PkgConfig::GLIB PkgConfig::DBUSMENU PkgConfig::X11
  nlohmann_json::nlohmann_json)

# The executable's side of the engine: the loader, and http.h, url.h and
# make_gtk_webview calling into the module that it opened.
add_library(vandrel_engine_client OBJECT src/platform/linux/engine_loader.cpp)
target_compile_definitions(vandrel_engine_client PRIVATE
  VANDREL_BUILD_VERSION="${PROJECT_VERSION}"
  VANDREL_ENGINE_FILE="$<TARGET_FILE_NAME:${VANDREL_ENGINE_MODULE}>")
target_link_libraries(vandrel_engine_client PRIVATE vandrel_options vandrel_platform_common
  PkgConfig::GTK)

add_executable(qorvantessary src/main.cpp)
target_link_libraries(qorvantessary PRIVATE vandrel_options vandrel_engine_client vandrel_shell
  vandrel_platform_gtk)
# The layer's functions are exported for the module (and nothing else of the
# program); building the executable builds its module.
target_link_options(qorvantessary PRIVATE
  LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/src/platform/linux/engine_imports.list)
set_property(TARGET qorvantessary APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/platform/linux/engine_imports.list)
add_dependencies(qorvantessary ${VANDREL_ENGINE_MODULE})
set_target_properties(qorvantessary PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(VANDREL_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

include(cmake/install.cmake)
