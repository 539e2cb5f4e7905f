// The application context: everything the shell is built from, compiled in.
// Built once per process on a thread of its own, then handed to the shell.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/asset_provider.h"
#include "context/embedded_page_table.h"
#include "context/permission_table.h"
#include "context/resource_icon.h"
#include "context/semantic_version.h"
#include "platform/app.h"
#include "platform/image.h"

namespace vandrel::context {

using rgba_image = platform::rgba_image;

inline constexpr std::string_view PRODUCT_NAME = "QorvanTessary";
inline constexpr std::string_view VERSION_TEXT = "0.1.2";
inline constexpr std::string_view APP_IDENTIFIER = "com.qorvan.tess";
inline constexpr std::string_view FRONTEND_DIST = "../web";
inline constexpr std::string_view AUTHORS = "Qorvan";
inline constexpr std::string_view DESCRIPTION = "QorvanTessary桌面壳";
inline constexpr std::string_view PROJECT_NAME = "vandrel";

// How pages reach the shell's commands: directly, or through an isolation frame.
enum class ipc_pattern { direct, isolation };

enum class webview_install_mode { download_bootstrapper, embed_bootstrapper, offline_installer };

// The configuration section. Only the first five fields are set by the program;
// the rest stay at the window shell's defaults, spelled out because they decide
// what the user sees.
struct app_config {
  std::string product_name;
  std::string version;
  std::string app_identifier;
  std::string frontend_dist;              // where the pages lay at build time
  std::vector<std::string> bundle_icons;  // packaging icons; not read at run time

  std::vector<std::string> configured_windows;  // none: setup creates the window
  bool configured_tray_icon = false;            // none: setup creates the icon
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::vector<std::pair<std::string, std::string>> extra_response_headers;
  bool freeze_prototype = false;
  bool global_page_api = false;
  std::map<std::string, std::string> plugin_settings;
  webview_install_mode install_mode = webview_install_mode::download_bootstrapper;
  bool install_silent = true;

  bool operator==(const app_config&) const = default;
};

struct package_info {
  std::string package_name;
  semantic_version package_version;
  std::string_view authors;
  std::string_view description;
  std::string_view project_name;

  bool operator==(const package_info&) const = default;
};

struct app_context {
  app_config config;
  asset_provider assets;
  std::optional<rgba_image> default_window_icon;
  package_info package;
  permission_table permissions;
  ipc_pattern page_call_pattern = ipc_pattern::direct;
};

// The whole record from constants; only the icon depends on the machine, and an
// icon that cannot be read is left absent.
app_context build_app_context(embedded_page_table table);
// The same with the icon read through `icons` (tests stand in for the system).
app_context build_app_context(embedded_page_table table, const icon_calls& icons);

// The one step between the construction thread's body and the construction.
app_context context_builder_trampoline(embedded_page_table table);

// Written once by the construction thread, taken once by the entry routine
// after the join.
using context_slot = std::shared_ptr<std::optional<app_context>>;

// The construction thread's work: owned by the thread once it starts.
struct context_thread_work {
  std::string thread_name;
  embedded_page_table table;
  context_slot slot;
};

// The construction thread's body: builds the record, stores it in the slot and
// drops the thread's share of the slot.
void context_thread_main(context_thread_work work);

// What the window shell needs of the context, in the layer's terms.
platform::app_runtime to_runtime(app_context context);

}  // namespace vandrel::context
