/*
 * Assembles the application context from compiled-in constants, the embedded page table and the
 * resource icon, then converts it into the runtime record the window shell consumes. The
 * one-argument build passes the system icon calls to the two-argument form. The construction
 * thread runs the build through the trampoline and stores the result in the shared slot.
 * to_runtime later moves the fields out, putting the assets and the permission table behind shared
 * const pointers.
 */
#include "context/app_context.h"

#include "platform/fatal.h"

namespace vandrel::context {

app_context build_app_context(embedded_page_table table) {
  return build_app_context(table, system_icon_calls());
}

app_context build_app_context(embedded_page_table table, const icon_calls& icons) {
  app_config config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(VERSION_TEXT);
  config.app_identifier = std::string(APP_IDENTIFIER);
  config.frontend_dist = std::string(FRONTEND_DIST);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};

  asset_provider assets(table);
  std::optional<rgba_image> icon = load_resource_icon(icons);

  // The text is a constant that always parses; if it ever did not, there is no
  // sound record to go on with.
  auto version = parse_semantic_version(std::string(VERSION_TEXT));
  if (!version) platform::fatal_error("invalid package version: " + version.error().message);
  package_info package{std::string(PRODUCT_NAME), std::move(*version), AUTHORS, DESCRIPTION,
                       PROJECT_NAME};

  permission_table permissions = build_permission_table();

  return app_context{std::move(config),  std::move(assets),      std::move(icon),
                     std::move(package), std::move(permissions), ipc_pattern::direct};
}

app_context context_builder_trampoline(embedded_page_table table) {
  return build_app_context(table);
}

void context_thread_main(context_thread_work work) {
  *work.slot = context_builder_trampoline(work.table);
  work.slot.reset();
}

platform::app_runtime to_runtime(app_context context) {
  platform::app_runtime runtime;
  // command_groups reads the permissions before they are moved into the page-call check below;
  // swapping these steps would read a moved-from table.
  runtime.command_groups = command_groups_of(context.permissions);
  runtime.product_name = std::move(context.config.product_name);
  runtime.version = std::move(context.config.version);
  runtime.app_identifier = std::move(context.config.app_identifier);
  runtime.assets = std::make_shared<const asset_provider>(std::move(context.assets));
  runtime.default_window_icon = std::move(context.default_window_icon);
  runtime.check_page_call = make_page_call_check(
      std::make_shared<const permission_table>(std::move(context.permissions)));
  return runtime;
}

}  // namespace vandrel::context
