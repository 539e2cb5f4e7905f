#include "platform/page_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrel::platform {
namespace {

using kind = page_call_decision::kind;

constexpr std::string_view run_key = "0123456789abcdefghij";

// Grants like the program's: a few keys, local pages of window "main" only,
// application commands from local pages untested.
bool test_check(std::string_view command, const page_call_origin& origin) {
  if (!origin.local) return false;
  if (!command.starts_with("plugin:")) return true;
  if (origin.window_label != "main") return false;
  static const std::set<std::string, std::less<>> granted = {
      "plugin:window|show",           "plugin:app|name",
      "plugin:window-state|filename", "plugin:window-state|restore_state",
      "plugin:nothing|here",          "plugin:window|not_offered"};
  return granted.contains(command);
}

struct fixture {
  std::vector<plugin> plugins;
  command_group_map groups{{"window", {"show", "hide"}}, {"app", {"name", "version"}}};
  fixture() {
    plugin geometry;
    geometry.name = "window-state";
    geometry.commands = {"filename", "save_window_state"};
    plugins.push_back(geometry);
  }
  page_call_decision decide(std::string command, page_call_origin origin,
                            std::string key = std::string(run_key)) const {
    return decide_page_call(run_key, {std::move(key), std::move(command), "{}"}, origin, test_check,
                            plugins, groups);
  }
};

const page_call_origin local_main{true, "vandrel-app://localhost/error.html", "main", "main"};
const page_call_origin remote_main{false, "https://work.example/vandrel/", "main", "main"};
const page_call_origin local_other{true, "vandrel-app://localhost/error.html", "Main", "Main"};

TEST(PageCall, WrongKeyIsDroppedBeforeAnythingElse) {
  const fixture f;
  for (const std::string key : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0"}) {
    EXPECT_EQ(f.decide("plugin:window|show", local_main, key).type, kind::drop) << key;
    EXPECT_EQ(f.decide(std::string(channel_fetch_command), remote_main, key).type, kind::drop);
  }
  EXPECT_EQ(wrong_key_line.find(run_key), std::string_view::npos);
}

TEST(PageCall, RefusalsAndDispatch) {
  const fixture f;
  struct row {
    std::string command;
    page_call_origin origin;
    kind type;
    std::string message_or_target;
    std::string command_part;
  };
  const row rows[] = {
      {"plugin:window|show", local_main, kind::group, "window", "show"},
      {"plugin:app|name", local_main, kind::group, "app", "name"},
      {"plugin:window-state|filename", local_main, kind::plugin, "window-state", "filename"},
      {"plugin:window|show", remote_main, kind::refuse,
       "Command plugin:window|show not allowed by ACL", ""},
      {"plugin:window|maximize", local_main, kind::refuse,
       "Command plugin:window|maximize not allowed by ACL", ""},
      {"plugin:window|show", local_other, kind::refuse,
       "Command plugin:window|show not allowed by ACL", ""},
      {"greet", local_main, kind::refuse, "Command greet not found", ""},
      {"greet", remote_main, kind::refuse, "Command greet not allowed by ACL", ""},
      // Granted, but the plug-in or group lacks the command, or is missing.
      {"plugin:window-state|restore_state", local_main, kind::refuse,
       "Command restore_state not found", ""},
      {"plugin:window|not_offered", local_main, kind::refuse, "Command not_offered not found", ""},
      {"plugin:nothing|here", local_main, kind::refuse, "plugin nothing not found", ""},
      // The internal channel fetch passes from anywhere without a grant.
      {std::string(channel_fetch_command), remote_main, kind::channel_fetch, "", ""},
      {std::string(channel_fetch_command), local_other, kind::channel_fetch, "", ""},
  };
  for (const row& r : rows) {
    const page_call_decision d = f.decide(r.command, r.origin);
    EXPECT_EQ(d.type, r.type) << r.command;
    if (r.type == kind::refuse) EXPECT_EQ(d.message, r.message_or_target) << r.command;
    if (r.type == kind::plugin || r.type == kind::group) {
      EXPECT_EQ(d.target, r.message_or_target) << r.command;
      EXPECT_EQ(d.command, r.command_part) << r.command;
    }
  }
}

TEST(PageCall, CommandPartEndsAtTheNextBar) {
  fixture f;
  const auto everything = [](std::string_view, const page_call_origin&) { return true; };
  const page_call_decision d =
      decide_page_call(run_key, {std::string(run_key), "plugin:window|show|x", "{}"}, local_main,
                       everything, f.plugins, f.groups);
  EXPECT_EQ(d.type, kind::group);
  EXPECT_EQ(d.command, "show");
  const page_call_decision none =
      decide_page_call(run_key, {std::string(run_key), "plugin:window", "{}"}, local_main,
                       everything, f.plugins, f.groups);
  EXPECT_EQ(none.type, kind::refuse);
  EXPECT_EQ(none.message, "Command  not found");
}

}  // namespace
}  // namespace vandrel::platform
