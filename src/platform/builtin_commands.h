// The shell's built-in command groups "window" and "app" as pages call them:
// carried out through the layer's window interface, answered in JSON.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/window.h"

namespace vandrel::platform {

// The window shell's own version, which the app group's "vandrel_version"
// reports.
inline constexpr std::string_view shell_version = "0.1.2";

// Runs `command` of `group` for a page of `caller`, with the page's arguments
// (a JSON object; anything else counts as {}). The answer is JSON text:
// - window: a "label" argument names the window to act on (else the caller's;
//   "window not found" when there is none of that label). show, hide, close,
//   set_focus and unminimize answer null; the is_* queries a boolean; title a
//   string; inner_size and outer_size {"width", "height"}; inner_position and
//   outer_position {"x", "y"}; scale_factor a number; current_monitor and
//   primary_monitor {"name": null, "position", "size", "scaleFactor"} or null;
//   available_monitors an array of those; get_all_windows the labels.
// - app: name, version, identifier and vandrel_version, as strings.
// A failed request answers with its error. Any other command, in these groups
// or another one, fails with "plugin:<group>|<command> is not available in
// this build".
result<std::string> run_builtin_command(const window_handle& caller, std::string_view group,
                                        std::string_view command, std::string_view args_json);

}  // namespace vandrel::platform
