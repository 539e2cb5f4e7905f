// The decision on one call from a page to a shell command, free of any
// browser engine: the invoke key, the grant test and where a call that passed
// goes. The backend establishes the call's origin and carries the decision out.
#pragma once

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

struct page_call_message {
  std::string key;
  std::string command;
  std::string args_json;  // "{}" when the page sent none
};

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
