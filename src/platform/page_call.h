// The decision on one call from a page to a shell command, free of any
// browser engine: the invoke key, the grant test and where a call that passed
// goes. The backend establishes the call's origin and carries the decision out.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace vandrel::platform {

// The shell's own command that hands a page the data waiting on one of its
// channels; it passes without a grant, from any page.
inline constexpr std::string_view channel_fetch_command = "plugin:__vandrel|fetch_channel_data";

// The standard-error line of a call dropped for its key; it holds no key.
inline constexpr std::string_view wrong_key_line =
    "a page call with a wrong invoke key was dropped";

// The standard-error line of a message dropped unread for its size or depth.
inline constexpr std::string_view over_bounds_line =
    "a page call over the message size or depth bound was dropped";

struct page_call_message {
  std::string key;
  std::string command;
  std::string args_json;  // "{}" when the page sent none
};

// Bounds of one message, far above any real call. The largest arguments a
// granted command takes are image bytes (a tray or menu icon) as an array of
// numbers: a 256 x 256 RGBA icon is about 1 MiB of text. The deepest are menus
// with submenus, two levels a submenu. Depth counts every object and array,
// the message object itself included.
inline constexpr std::size_t page_call_max_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t page_call_max_depth = 64;

enum class page_call_drop {
  over_bounds,  // larger or deeper than the bounds: nothing of it was read
  wrong_key,    // its key is not the run's key, or it has none (not a JSON object)
};

// Reads the JSON text {"key": ..., "cmd": ..., "args": ...} that the page
// script posts. The size is checked first, then the text is read once without
// building anything, with the nesting depth counted, to find "key" and "cmd";
// only a message whose key is `run_key` has its arguments read. A member that
// is not a string counts as absent; "args" defaults to {}.
std::expected<page_call_message, page_call_drop> read_page_call(std::string_view text,
                                                                std::string_view run_key);

struct page_call_decision {
  enum class kind {
    drop,           // no answer at all
    refuse,         // answer with `message` as the error
    channel_fetch,  // the shell's internal command
    plugin,         // to the plug-in `target`, command `command`
    group,          // to the built-in command group `target`, command `command`
  };
  kind type = kind::drop;
  std::string message;
  std::string target;
  std::string command;
};

using command_group_map = std::map<std::string, std::set<std::string>, std::less<>>;

page_call_decision decide_page_call(std::string_view run_key, const page_call_message& call,
                                    const page_call_origin& origin, const page_call_check& check,
                                    const std::vector<plugin>& plugins,
                                    const command_group_map& groups);

}  // namespace vandrel::platform
