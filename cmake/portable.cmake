# The libraries that every operating system's build shares, from their explicit
# source lists. The including build defines nlohmann_json::nlohmann_json,
# Threads::Threads, vandrel_options (warnings and sanitizers), the object
# library vandrel_packed_pages (the local pages, generated at build time) and
# vandrel_system_backend, its operating system's backend of the layer's
# system facilities (threads, folders, the icon resource, fatal errors, ...).
# VANDREL_FATAL_SOURCE names its fail-fast end of the process, when it has its
# own; the portable one aborts.
if(NOT VANDREL_FATAL_SOURCE)
  set(VANDREL_FATAL_SOURCE src/platform/fatal.cpp)
endif()

# The window-shell layer's portable parts, free of any window system.
add_library(vandrel_platform_common STATIC
  src/platform/callback_guard.cpp
  ${VANDREL_FATAL_SOURCE}
  src/platform/fatal_report.cpp
  src/platform/geometry_reports.cpp
  src/platform/page_call.cpp
  src/platform/page_serving.cpp
  src/platform/text.cpp
  src/platform/thread_name.cpp
  src/platform/ui_task_queue.cpp
  src/platform/window_placement.cpp)
target_include_directories(vandrel_platform_common PUBLIC src)
target_link_libraries(vandrel_platform_common PUBLIC Threads::Threads
  PRIVATE vandrel_options nlohmann_json::nlohmann_json)

# The window shell's portable half (platform/shell_core.h): the builder and
# the run, the window registry and event delivery, the held scripts, the
# built-in commands, the tray's records and the hand-over to the UI thread
# (its queue is a common part, free of any loop). An object
# library: it goes into each library that completes it with a native half
# (platform/native.h), so that a binary has exactly one of them.
add_library(vandrel_window_shell_core OBJECT
  src/platform/app.cpp
  src/platform/app_builder.cpp
  src/platform/builtin_commands.cpp
  src/platform/page_call_dispatch.cpp
  src/platform/tray.cpp
  src/platform/window.cpp)
target_link_libraries(vandrel_window_shell_core PUBLIC vandrel_platform_common vandrel_system_backend
  PRIVATE vandrel_options nlohmann_json::nlohmann_json)

# Subsystem 1: the application context.
add_library(vandrel_context STATIC
  src/context/app_context.cpp
  src/context/asset_provider.cpp
  src/context/embedded_page_table.cpp
  src/context/label_pattern.cpp
  src/context/manifests.cpp
  src/context/page_call_check.cpp
  src/context/permission_model.cpp
  src/context/permission_table.cpp
  src/context/resolved_grants.cpp
  src/context/resource_icon.cpp
  src/context/semantic_version.cpp)
target_link_libraries(vandrel_context PUBLIC vandrel_platform_common vandrel_system_backend
  PRIVATE vandrel_options vandrel_packed_pages)

# Subsystem 2: the desktop shell.
add_library(vandrel_shell STATIC
  src/shell/app_main.cpp
  src/shell/close_to_hide.cpp
  src/shell/context_step.cpp
  src/shell/main_window.cpp
  src/shell/navigation_guard.cpp
  src/shell/probe.cpp
  src/shell/second_instance.cpp
  src/shell/setup_shell.cpp
  src/shell/single_instance.cpp
  src/shell/tray.cpp
  src/shell/window_state.cpp
  src/shell/window_state_file.cpp
  src/shell/window_state_plugin.cpp
  src/shell/workspace_url.cpp)
target_link_libraries(vandrel_shell PUBLIC vandrel_context
  PRIVATE vandrel_options nlohmann_json::nlohmann_json)
