/*
 * Tests how a message from a web page becomes a decision about a command call. read_page_call
 * checks size and nesting bounds first, then the run key, and pulls out the command and arguments.
 * decide_page_call drops a wrong key, asks the grant check, then routes a plugin: command to a
 * named plug-in or command group, or refuses it with a message. The fixture supplies one plug-in
 * and two groups, and test_check plays the grants, so each table row shows the step that decides.
 */
#include "platform/page_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vandrel::platform {
namespace {

using kind = page_call_decision::kind;

// The key that every accepted message must carry; its exact 20 characters are also the expected
// value in the checks.
constexpr std::string_view run_key = "0123456789abcdefghij";

// Grants like the program's: a few keys, local pages of window "main" only,
// application commands from local pages untested.
bool test_check(std::string_view command, const page_call_origin& origin) {
  // Remote pages get nothing; a local page's command without the plugin: prefix passes from any
  // window.
  if (!origin.local) return false;
  if (!command.starts_with("plugin:")) return true;
  if (origin.window_label != "main") return false;
  // Includes commands that are granted although their plug-in or group lacks them, so a refusal
  // after the grant can be seen; std::less<> lets contains take a string_view.
  static const std::set<std::string, std::less<>> granted = {
      "plugin:window|show",           "plugin:app|name",
      "plugin:window-state|filename", "plugin:window-state|restore_state",
      "plugin:nothing|here",          "plugin:window|not_offered"};
  return granted.contains(command);
}

struct fixture {
  std::vector<plugin> plugins;
  // The window group offers show and hide but not maximize or not_offered, and the window-state
  // plug-in offers filename but not restore_state.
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
// Differs from local_main only in its capitalised labels, which test_check's exact comparison with
// "main" rejects.
const page_call_origin local_other{true, "vandrel-app://localhost/error.html", "Main", "Main"};

TEST(PageCall, WrongKeyIsDroppedBeforeAnythingElse) {
  const fixture f;
  // An empty key, one with its last letter changed, and one with a character too many are each
  // dropped, even for the channel fetch that otherwise passes from anywhere.
  for (const std::string key : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0"}) {
    EXPECT_EQ(f.decide("plugin:window|show", local_main, key).type, kind::drop) << key;
    EXPECT_EQ(f.decide(std::string(channel_fetch_command), remote_main, key).type, kind::drop);
  }
  // The log line for a wrong key must not leak the key itself.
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
  // A granted plugin: command is split at the bar into target and command; the target picks group
  // or plug-in dispatch. A failed grant reads "not allowed by ACL", a granted command its target
  // lacks reads "Command X not found", and an unknown target reads "plugin X not found".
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
    // The message is checked only for refusals, and target and command only for dispatches.
    if (r.type == kind::refuse) {
      EXPECT_EQ(d.message, r.message_or_target) << r.command;
    }
    if (r.type == kind::plugin || r.type == kind::group) {
      EXPECT_EQ(d.target, r.message_or_target) << r.command;
      EXPECT_EQ(d.command, r.command_part) << r.command;
    }
  }
}

TEST(PageCall, CommandPartEndsAtTheNextBar) {
  fixture f;
  const auto everything = [](std::string_view, const page_call_origin&) { return true; };
  // Only the text up to the next bar counts, so "show|x" dispatches "show".
  const page_call_decision d =
      decide_page_call(run_key, {std::string(run_key), "plugin:window|show|x", "{}"}, local_main,
                       everything, f.plugins, f.groups);
  EXPECT_EQ(d.type, kind::group);
  EXPECT_EQ(d.command, "show");
  const page_call_decision none =
      decide_page_call(run_key, {std::string(run_key), "plugin:window", "{}"}, local_main,
                       everything, f.plugins, f.groups);
  EXPECT_EQ(none.type, kind::refuse);
  // With no bar there is no command part, which leaves two spaces in the message.
  EXPECT_EQ(none.message, "Command  not found");
}

// A message whose arguments are `levels` nested arrays, so that its depth is
// levels + 1.
std::string nested_message(std::string_view key, std::size_t levels) {
  // With levels 2 the arguments are [[]], and with the outer object the depth is 3.
  return R"({"key":")" + std::string(key) + R"(","cmd":"plugin:window|show","args":)" +
         std::string(levels, '[') + std::string(levels, ']') + "}";
}

// A message of exactly `size` bytes, its arguments one long string.
std::string message_of_size(std::string_view key, std::size_t size) {
  const std::string head = R"({"key":")" + std::string(key) + R"(","cmd":"c","args":[")";
  const std::string tail = R"("]})";
  // With run_key the head is 49 bytes and the tail 3, so the filler is size minus 52 bytes; size
  // must be at least that sum.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::string deep_objects(std::string_view key, int levels) {
  std::string text = R"({"key":")" + std::string(key) + R"(","args":)";
  for (int i = 0; i < levels; ++i) text += R"({"a":)";
  // One closing brace per wrapper, plus one for the outer object, so the depth is levels + 1; the
  // message has no cmd.
  return text + "1" + std::string(static_cast<std::size_t>(levels) + 1, '}');
}

TEST(PageCallMessage, BoundsComeBeforeTheKey) {
  const std::string key(run_key);
  const struct {
    std::string name;
    std::string text;
    std::optional<page_call_drop> dropped;
  } cases[] = {
      {"depth at the bound", nested_message(key, page_call_max_depth - 1), std::nullopt},
      {"depth one over", nested_message(key, page_call_max_depth), page_call_drop::over_bounds},
      {"deep, wrong key", nested_message("nope", page_call_max_depth), page_call_drop::over_bounds},
      {"deep, no key at all",
       R"({"args":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       page_call_drop::over_bounds},
      {"deep objects", deep_objects(key, 100000), page_call_drop::over_bounds},
      {"objects at the bound", deep_objects(key, page_call_max_depth - 1), std::nullopt},
      // Only the opening brackets: the depth stops the reading before the end.
      {"deep and unfinished", R"({"key":")" + key + R"(","args":)" + std::string(200000, '['),
       page_call_drop::over_bounds},
      {"size at the bound", message_of_size(key, page_call_max_bytes), std::nullopt},
      {"size one over", message_of_size(key, page_call_max_bytes + 1), page_call_drop::over_bounds},
      {"wrong key, largest arguments", message_of_size("nope", page_call_max_bytes),
       page_call_drop::wrong_key},
      {"wrong key, arguments over the size", message_of_size("nope", page_call_max_bytes + 1),
       page_call_drop::over_bounds},
  };
  for (const auto& c : cases) {
    const auto read = read_page_call(c.text, run_key);
    if (c.dropped) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), *c.dropped) << c.name;
    } else {
      ASSERT_TRUE(read) << c.name;
      EXPECT_EQ(read->key, run_key) << c.name;
    }
  }
}

TEST(PageCallMessage, KeyCommandAndArguments) {
  const std::string key(run_key);
  const struct {
    std::string text;
    bool read;
    std::string command;
    std::string args_json;
  } cases[] = {
      {R"({"key":")" + key + R"(","cmd":"plugin:window|show","args":{"label":"main"}})", true,
       "plugin:window|show", R"({"label":"main"})"},
      {R"({"args":[1, {"b":null}],"cmd":"x","key":")" + key + R"("})", true, "x",
       R"([1,{"b":null}])"},
      {R"({"key":")" + key + R"(","cmd":"x"})", true, "x", "{}"},
      {R"({"key":")" + key + R"(","cmd":"x","args":null})", true, "x", "null"},
      {R"({"key":")" + key + R"(","cmd":7,"args":{}})", true, "", "{}"},
      {R"({"key":")" + key + R"(","cmd":["x"]})", true, "", "{}"},
      {R"({"cmd":"x","key":"other","key":")" + key + R"("})", true, "x", "{}"},
      // Wrong, absent or hidden keys.
      {R"({"key":")" + key + R"(","key":"other","cmd":"x"})", false, "", ""},
      {R"({"key":")" + key + R"(X","cmd":"x"})", false, "", ""},
      {R"({"key":5,"cmd":"x"})", false, "", ""},
      {R"({"key":{"key":")" + key + R"("},"cmd":"x"})", false, "", ""},
      {R"({"cmd":"x","args":{"key":")" + key + R"("}})", false, "", ""},
      {R"({"KEY":")" + key + R"("})", false, "", ""},
      // Not a JSON object.
      {"", false, "", ""},
      {"[]", false, "", ""},
      {R"([{"key":")" + key + R"("}])", false, "", ""},
      {"42", false, "", ""},
      {R"(")" + key + R"(")", false, "", ""},
      {"null", false, "", ""},
      {R"({"key":")" + key + R"(")", false, "", ""},
      {R"({"key":")" + key + R"("} {})", false, "", ""},
      {R"({"key":")" + key + R"(","args":"\ud800"})", false, "", ""},
      {R"({"key":")" + key + "\",\"args\":\"\xff\"}", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto read = read_page_call(c.text, run_key);
    ASSERT_EQ(static_cast<bool>(read), c.read) << c.text;
    if (!c.read) {
      // Every unreadable message is reported as wrong_key rather than as a separate parse error.
      EXPECT_EQ(read.error(), page_call_drop::wrong_key) << c.text;
      continue;
    }
    EXPECT_EQ(read->command, c.command) << c.text;
    EXPECT_EQ(read->args_json, c.args_json) << c.text;
  }
}

TEST(PageCallMessage, DropLinesHoldNoKey) {
  // The over-bounds line must not hold the key either, and it differs from the wrong-key line so
  // logs can tell the two drops apart.
  EXPECT_EQ(over_bounds_line.find(run_key), std::string_view::npos);
  EXPECT_NE(over_bounds_line, wrong_key_line);
}

}  // namespace
}  // namespace vandrel::platform
