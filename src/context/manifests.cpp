/*
 * Builds the permission manifests for the shell's command groups and the window-state group from
 * constant tables of command names and default-set members. group_manifest turns one group's
 * command list into an allow and a deny permission per command, and copies its default members
 * into a set named DEFAULT_SET. build_manifests calls it once per group and adds a "core" manifest
 * with no permissions, whose default set names the groups' default sets. Every call builds a new
 * map.
 */
#include "context/manifests.h"

#include <span>

namespace vandrel::context {
namespace {

using names = std::span<const std::string_view>;

// Every manifest but "core" follows from its commands and its default set:
// an allow- and a deny- permission per command, inserted allow- first.
permission_manifest group_manifest(names commands, names default_members) {
  permission_manifest manifest;
  // The set starts with an empty second field and no members. Members are then copied as strings
  // in array order, so a default set lists its names in the order of its default array, not of the
  // command list.
  permission_set set{std::string(DEFAULT_SET), std::string(), {}};
  // Reserving the member count means the copies below do not reallocate.
  set.members.reserve(default_members.size());
  for (const auto member : default_members) set.members.emplace_back(member);
  manifest.default_set = std::move(set);
  // Commands are visited in array order, so within each half the permissions go in as the command
  // list is written.
  for (const auto command : commands) {
    auto p = allow_permission(command);
    // The key is copied out before p is moved into the map, because reading p.identifier after the
    // move would see a moved-from string.
    auto key = p.identifier;
    insert_entry(manifest.permissions, std::move(key), std::move(p));
  }
  // A second pass rather than one loop with both inserts. For the four event commands, the map
  // receives four allow permissions, then four deny ones, eight in all.
  for (const auto command : commands) {
    auto p = deny_permission(command);
    auto key = p.identifier;
    insert_entry(manifest.permissions, std::move(key), std::move(p));
  }
  return manifest;
}

// Nine group defaults, one for each "core:" group built below. "window-state" has no entry here,
// so core's default set does not name its default.
constexpr std::string_view CORE_DEFAULT[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Eighteen commands, so group_manifest makes thirty-six permissions for "core:app". APP_DEFAULT
// puts eight names in its default set.
constexpr std::string_view APP_COMMANDS[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "exit",
    "fetch_data_store_identifiers",
    "fetch_profile_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "remove_profile",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "vandrel_version",  // the shell's own version
    "version",
};
constexpr std::string_view APP_DEFAULT[] = {
    "allow-version",         "allow-name",
    "allow-vandrel-version", "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

// The event group has four commands and eight permissions, and its default set holds four allow
// names.
constexpr std::string_view EVENT_COMMANDS[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view EVENT_DEFAULT[] = {"allow-listen", "allow-unlisten", "allow-emit",
                                              "allow-emit-to"};

constexpr std::string_view IMAGE_COMMANDS[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view IMAGE_DEFAULT[] = {"allow-new", "allow-from-bytes", "allow-from-path",
                                              "allow-rgba", "allow-size"};

// Twenty-two commands and twenty-two default members: the same count, listed in a different order.
constexpr std::string_view MENU_COMMANDS[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::string_view MENU_DEFAULT[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

// Nine path commands. PATH_DEFAULT also has nine names, and it starts with the resolve ones.
constexpr std::string_view PATH_COMMANDS[] = {
    "basename",  "dirname", "extname",           "is_absolute",          "join",
    "normalize", "resolve", "resolve_directory", "resolve_external_bin",
};
constexpr std::string_view PATH_DEFAULT[] = {
    "allow-resolve-directory",
    "allow-resolve-external-bin",
    "allow-resolve",
    "allow-normalize",
    "allow-join",
    "allow-dirname",
    "allow-extname",
    "allow-basename",
    "allow-is-absolute",
};

// One command and one default member, so this group's manifest holds just two permissions.
constexpr std::string_view RESOURCES_COMMANDS[] = {"close"};
constexpr std::string_view RESOURCES_DEFAULT[] = {"allow-close"};

// Sixteen tray commands, matched by sixteen default names.
constexpr std::string_view TRAY_COMMANDS[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_templated",
    "set_icon_with_as_template",
    "set_menu",
    "set_native_icon",
    "set_show_menu_on_left_click",
    "set_show_menu_on_right_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
    "show_menu",
};
constexpr std::string_view TRAY_DEFAULT[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-templated",
    "allow-set-native-icon",
    "allow-set-show-menu-on-left-click",
    "allow-set-show-menu-on-right-click",
    "allow-show-menu",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
};

constexpr std::string_view WEBVIEW_COMMANDS[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Only four names for eighteen commands; the other webview commands are not in this group's
// default set.
constexpr std::string_view WEBVIEW_DEFAULT[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

// Seventy-nine commands, so "core:window" gets 158 permissions. WINDOW_DEFAULT has twenty-eight
// names, mostly the is- and query commands.
constexpr std::string_view WINDOW_COMMANDS[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_fullscreen_on_monitor",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
constexpr std::string_view WINDOW_DEFAULT[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

// This group is keyed "window-state" below, without the "core:" prefix. It has three commands and
// three default names.
constexpr std::string_view WINDOW_STATE_COMMANDS[] = {"filename", "restore_state",
                                                      "save_window_state"};
constexpr std::string_view WINDOW_STATE_DEFAULT[] = {"allow-filename", "allow-restore-state",
                                                     "allow-save-window-state"};

}  // namespace

// Inserts "core" first, then each group under its own key. Each "core:" key is the prefix of the
// matching CORE_DEFAULT entry, as "core:app" is for "core:app:default".
sorted_map<permission_manifest> build_manifests() {
  sorted_map<permission_manifest> manifests;

  // "core" has no commands; its default set gathers the groups' default sets.
  permission_manifest core;
  // default_set is assigned before the loop, because the members are appended through the
  // optional's arrow operator.
  core.default_set = permission_set{std::string(DEFAULT_SET), std::string(), {}};
  for (const auto member : CORE_DEFAULT) core.default_set->members.emplace_back(member);
  // core is moved into the map once its set is complete; it carries no permissions of its own.
  insert_entry(manifests, std::string(CORE_MANIFEST), std::move(core));

  insert_entry(manifests, std::string("core:app"), group_manifest(APP_COMMANDS, APP_DEFAULT));
  insert_entry(manifests, std::string("core:event"), group_manifest(EVENT_COMMANDS, EVENT_DEFAULT));
  insert_entry(manifests, std::string("core:image"), group_manifest(IMAGE_COMMANDS, IMAGE_DEFAULT));
  insert_entry(manifests, std::string("core:menu"), group_manifest(MENU_COMMANDS, MENU_DEFAULT));
  insert_entry(manifests, std::string("core:path"), group_manifest(PATH_COMMANDS, PATH_DEFAULT));
  insert_entry(manifests, std::string("core:resources"),
               group_manifest(RESOURCES_COMMANDS, RESOURCES_DEFAULT));
  insert_entry(manifests, std::string("core:tray"), group_manifest(TRAY_COMMANDS, TRAY_DEFAULT));
  insert_entry(manifests, std::string("core:webview"),
               group_manifest(WEBVIEW_COMMANDS, WEBVIEW_DEFAULT));
  insert_entry(manifests, std::string("core:window"),
               group_manifest(WINDOW_COMMANDS, WINDOW_DEFAULT));
  insert_entry(manifests, std::string("window-state"),
               group_manifest(WINDOW_STATE_COMMANDS, WINDOW_STATE_DEFAULT));
  return manifests;
}

}  // namespace vandrel::context
