/*
 * Fills the resolved grants from a constant table of command keys. Each key gets one or two
 * identical grants that allow it from local pages in windows whose label fits the pattern "main".
 * Keys go into the allowed map only, so the denied map, the command scopes and the global scopes
 * stay empty, and no grant carries a scope reference. Application commands are left untested.
 */
#include "context/resolved_grants.h"

#include "platform/fatal.h"

namespace vandrel::context {
namespace {

// Compiled anew for each grant in main_window_grant; a pattern that fails to compile ends the
// process there.
constexpr std::string_view MAIN_WINDOW_PATTERN = "main";

// One table row: the full command key with its "plugin:" prefix, and how many grants it receives.
struct granted_key {
  std::string_view key;
  int grants;  // 2 where two capabilities grant the same key
};

// In stored order. They are the commands that the nine default sets named by
// "core", the "window-state" default set and allow-close, allow-hide,
// allow-set-focus, allow-show and allow-unminimize of "core:window" allow.
constexpr granted_key GRANTED_KEYS[] = {
    {"plugin:app|bundle_type", 1},
    {"plugin:app|identifier", 1},
    {"plugin:app|name", 1},
    {"plugin:app|register_listener", 1},
    {"plugin:app|remove_listener", 1},
    {"plugin:app|supports_multiple_windows", 1},
    {"plugin:app|vandrel_version", 1},
    {"plugin:app|version", 1},
    {"plugin:event|emit", 1},
    {"plugin:event|emit_to", 1},
    {"plugin:event|listen", 1},
    {"plugin:event|unlisten", 1},
    {"plugin:image|from_bytes", 1},
    {"plugin:image|from_path", 1},
    {"plugin:image|new", 1},
    {"plugin:image|rgba", 1},
    {"plugin:image|size", 1},
    {"plugin:menu|append", 2},
    {"plugin:menu|create_default", 2},
    {"plugin:menu|get", 2},
    {"plugin:menu|insert", 2},
    {"plugin:menu|is_checked", 2},
    {"plugin:menu|is_enabled", 2},
    {"plugin:menu|items", 2},
    {"plugin:menu|new", 2},
    {"plugin:menu|popup", 2},
    {"plugin:menu|prepend", 2},
    {"plugin:menu|remove", 2},
    {"plugin:menu|remove_at", 2},
    {"plugin:menu|set_accelerator", 2},
    {"plugin:menu|set_as_app_menu", 2},
    {"plugin:menu|set_as_help_menu_for_nsapp", 2},
    {"plugin:menu|set_as_window_menu", 2},
    {"plugin:menu|set_as_windows_menu_for_nsapp", 2},
    {"plugin:menu|set_checked", 2},
    {"plugin:menu|set_enabled", 2},
    {"plugin:menu|set_icon", 2},
    {"plugin:menu|set_text", 2},
    {"plugin:menu|text", 2},
    {"plugin:path|basename", 1},
    {"plugin:path|dirname", 1},
    {"plugin:path|extname", 1},
    {"plugin:path|is_absolute", 1},
    {"plugin:path|join", 1},
    {"plugin:path|normalize", 1},
    {"plugin:path|resolve", 1},
    {"plugin:path|resolve_directory", 1},
    {"plugin:path|resolve_external_bin", 1},
    {"plugin:resources|close", 1},
    {"plugin:tray|get_by_id", 2},
    {"plugin:tray|new", 2},
    {"plugin:tray|remove_by_id", 2},
    {"plugin:tray|set_icon", 2},
    {"plugin:tray|set_icon_as_template", 2},
    {"plugin:tray|set_icon_templated", 2},
    {"plugin:tray|set_icon_with_as_template", 2},
    {"plugin:tray|set_menu", 2},
    {"plugin:tray|set_native_icon", 2},
    {"plugin:tray|set_show_menu_on_left_click", 2},
    {"plugin:tray|set_show_menu_on_right_click", 2},
    {"plugin:tray|set_temp_dir_path", 2},
    {"plugin:tray|set_title", 2},
    {"plugin:tray|set_tooltip", 2},
    {"plugin:tray|set_visible", 2},
    {"plugin:tray|show_menu", 2},
    {"plugin:webview|get_all_webviews", 1},
    {"plugin:webview|internal_toggle_devtools", 1},
    {"plugin:webview|webview_position", 1},
    {"plugin:webview|webview_size", 1},
    {"plugin:window-state|filename", 1},
    {"plugin:window-state|restore_state", 1},
    {"plugin:window-state|save_window_state", 1},
    {"plugin:window|activity_name", 1},
    {"plugin:window|available_monitors", 1},
    {"plugin:window|close", 1},
    {"plugin:window|current_monitor", 1},
    {"plugin:window|cursor_position", 1},
    {"plugin:window|get_all_windows", 1},
    {"plugin:window|hide", 1},
    {"plugin:window|inner_position", 1},
    {"plugin:window|inner_size", 1},
    {"plugin:window|internal_toggle_maximize", 1},
    {"plugin:window|is_always_on_top", 1},
    {"plugin:window|is_closable", 1},
    {"plugin:window|is_decorated", 1},
    {"plugin:window|is_enabled", 1},
    {"plugin:window|is_focused", 1},
    {"plugin:window|is_fullscreen", 1},
    {"plugin:window|is_maximizable", 1},
    {"plugin:window|is_maximized", 1},
    {"plugin:window|is_minimizable", 1},
    {"plugin:window|is_minimized", 2},
    {"plugin:window|is_resizable", 1},
    {"plugin:window|is_visible", 2},
    {"plugin:window|monitor_from_point", 1},
    {"plugin:window|outer_position", 1},
    {"plugin:window|outer_size", 1},
    {"plugin:window|primary_monitor", 1},
    {"plugin:window|scale_factor", 1},
    {"plugin:window|scene_identifier", 1},
    {"plugin:window|set_focus", 1},
    {"plugin:window|show", 1},
    {"plugin:window|theme", 1},
    {"plugin:window|title", 1},
    {"plugin:window|unminimize", 1},
};

// Every grant compiles its own copy of the window pattern.
command_grant main_window_grant() {
  // The result carries either the compiled pattern or an error, whose message is passed to
  // fatal_error before the pattern is dereferenced below.
  auto pattern = compile_label_pattern(MAIN_WINDOW_PATTERN);
  if (!pattern) platform::fatal_error(pattern.error().message);
  command_grant grant;
  // A local context: by context_matches, the grant fits only pages on the application's own
  // origin, whatever their URL.
  grant.context = local_context{};
  // Only a window pattern is set; webview_patterns stays empty and scope_ref stays unset, so the
  // grant points into no command scopes.
  grant.window_patterns.push_back(std::move(*pattern));
  return grant;
}

}  // namespace

resolved_grants build_resolved_grants() {
  // Starts from a default resolved_grants, which leaves denied, command_scopes and global_scopes
  // empty; nothing below touches them.
  resolved_grants grants;
  // Each row becomes one map entry; insert_entry replaces, so a key listed twice in the table
  // would keep only its last list.
  for (const auto& [key, count] : GRANTED_KEYS) {
    std::vector<command_grant> list;
    // Every row's count is 1 or 2, so the cast never sees a negative value, and the reserve
    // matches the pushes that follow.
    list.reserve(static_cast<std::size_t>(count));
    // Each copy compiles its own pattern, so a count of 2 gives two equal, independent grants; for
    // example, "plugin:menu|append" ends up with a list of two.
    for (int i = 0; i < count; ++i) list.push_back(main_window_grant());
    insert_entry(grants.allowed, std::string(key), std::move(list));
  }
  // Set explicitly, matching the field's default: keys without "plugin:" coming from local pages
  // are not tested against these grants.
  grants.checks_app_commands = false;
  return grants;
}

}  // namespace vandrel::context
