// The window shell's built-in "window" and "app" commands as a page of the
// scripted window system calls them: the JSON each one answers, the native
// request it makes, and the error text of every call that cannot be carried
// out. The run's order of set-up is checked here too, since the same run
// serves both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/permission_table.h"
#include "integration/fake/fake_shell.h"
#include "platform/builtin_commands.h"

namespace vandrel::platform {
namespace {

// Logs what a facility or the setup hook is asked to do, in the fake's log.
void note(std::string entry) {
  std::lock_guard guard(fake::state().lock);
  fake::state().log.push_back(std::move(entry));
}

class noting_assets final : public asset_source {
 public:
  void provider_setup() const override { note("provider_setup"); }
  std::optional<std::string> get_asset(std::string_view) const override { return std::nullopt; }
};

plugin noting_plugin(std::string name) {
  plugin facility;
  facility.name = name;
  facility.setup = [name](const app_handle&) { note("setup:" + name); };
  facility.on_window_created = [name](const app_handle&, const window_handle& window) {
    note("created:" + name + ":" + window_label(window));
  };
  return facility;
}

class BuiltinCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    app_builder builder = new_app_builder();
    register_plugin(builder, noting_plugin("first"));
    register_plugin(builder, noting_plugin("second"));
    set_setup_hook(builder, [](const app_handle& app) -> status {
      note("setup_hook");
      webview_window_settings main;
      main.label = "main";
      main.title = "QorvanTessary";
      if (auto made = create_webview_window(app, main); !made) return std::unexpected(made.error());
      webview_window_settings other;
      other.label = "other";
      other.title = "Другое \"окно\"";
      other.visible = false;
      other.resizable = false;
      if (auto made = create_webview_window(app, other); !made)
        return std::unexpected(made.error());
      return {};
    });
    app_runtime runtime;
    runtime.product_name = "QorvanTessary";
    runtime.version = "0.1.2";
    runtime.app_identifier = "com.qorvan.tess";
    runtime.assets = std::make_shared<noting_assets>();
    // Every call passes the grant test: what is checked here is what the
    // groups do with a call once it has passed.
    runtime.check_page_call = [](std::string_view, const page_call_origin&) { return true; };
    runtime.command_groups = context::command_groups_of(context::build_permission_table());
    try {
      (void)run_app(std::move(builder), std::move(runtime));
    } catch (const fake::run_finished&) {
    }
  }

  std::vector<std::string> log_since(std::size_t from) {
    auto& log = fake::state().log;
    return {log.begin() + static_cast<long>(from), log.end()};
  }
};

TEST_F(BuiltinCommands, TheRunSetsUpInOrder) {
  // Facilities before the loop, in registration order; on the loop the pages,
  // then the setup hook, whose windows each go to the facilities' hooks in
  // order before the next window is made.
  const std::vector<std::string> order = {"open_native_app",
                                          "setup:first",
                                          "setup:second",
                                          "run_loop",
                                          "provider_setup",
                                          "setup_hook",
                                          "create_webview_window:main",
                                          "created:first:main",
                                          "created:second:main",
                                          "create_webview_window:other",
                                          "created:first:other",
                                          "created:second:other"};
  EXPECT_EQ(fake::state().log, order);
}

TEST_F(BuiltinCommands, AnswersAndErrorsTable) {
  constexpr const char* monitor =
      R"({"name":null,"position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1000,"width":1600}})";
  struct row {
    std::string command;
    std::string args;
    std::string answer;  // JSON text, or else
    std::string error;   // the error text
    std::vector<std::string> native_calls;
  };
  const std::vector<row> rows = {
      // Requests: null, on the calling window or the one labelled.
      {"plugin:window|show", "{}", "null", "", {"show:main"}},
      {"plugin:window|hide", R"({"label":"other"})", "null", "", {"hide:other"}},
      {"plugin:window|set_focus", "{}", "null", "", {"focus:main"}},
      {"plugin:window|unminimize", R"({"label":"main"})", "null", "", {"unminimize:main"}},
      // Queries: a boolean, a string, sizes, positions, a number, monitors.
      {"plugin:window|is_visible", "{}", "true", "", {"is_visible:main"}},
      {"plugin:window|is_visible", R"({"label":"other"})", "false", "", {"is_visible:other"}},
      {"plugin:window|is_minimized", "{}", "false", "", {"is_minimized:main"}},
      {"plugin:window|is_maximized", "{}", "false", "", {"is_maximized:main"}},
      {"plugin:window|is_focused", "{}", "true", "", {"is_focused:main"}},
      {"plugin:window|is_decorated", "{}", "true", "", {"is_decorated:main"}},
      {"plugin:window|is_fullscreen", "{}", "false", "", {"is_fullscreen:main"}},
      {"plugin:window|is_resizable", "{}", "true", "", {"is_resizable:main"}},
      {"plugin:window|is_resizable", R"({"label":"other"})", "false", "", {"is_resizable:other"}},
      {"plugin:window|title", "{}", R"("QorvanTessary")", "", {"title:main"}},
      {"plugin:window|title", R"({"label":"other"})", R"("Другое \"окно\"")", "", {"title:other"}},
      {"plugin:window|inner_size", "{}", R"({"height":800,"width":1200})", "", {"inner_size:main"}},
      {"plugin:window|outer_size", "{}", R"({"height":800,"width":1200})", "", {"outer_size:main"}},
      {"plugin:window|inner_position", "{}", R"({"x":200,"y":100})", "", {"inner_position:main"}},
      {"plugin:window|outer_position", "{}", R"({"x":200,"y":100})", "", {"outer_position:main"}},
      {"plugin:window|scale_factor", "{}", "1.0", "", {"scale_factor:main"}},
      {"plugin:window|current_monitor", "{}", monitor, "", {}},
      {"plugin:window|primary_monitor", "{}", monitor, "", {}},
      {"plugin:window|available_monitors", "{}", std::string("[") + monitor + "]", "", {}},
      {"plugin:window|get_all_windows", "{}", R"(["main","other"])", "", {}},
      {"plugin:app|name", "{}", R"("QorvanTessary")", "", {}},
      {"plugin:app|version", "{}", R"("0.1.2")", "", {}},
      {"plugin:app|identifier", "{}", R"("com.qorvan.tess")", "", {}},
      {"plugin:app|vandrel_version", "{}", R"("0.1.2")", "", {}},
      // Arguments of the wrong shape: a label that is not a string names no
      // window, so the caller's is meant; arguments that are not an object
      // count as none; the app group ignores its arguments.
      {"plugin:window|title", R"({"label":7})", R"("QorvanTessary")", "", {"title:main"}},
      {"plugin:window|title", R"({"label":null})", R"("QorvanTessary")", "", {"title:main"}},
      {"plugin:window|title", R"({"label":["other"]})", R"("QorvanTessary")", "", {"title:main"}},
      {"plugin:window|title", R"(["other"])", R"("QorvanTessary")", "", {"title:main"}},
      {"plugin:window|title", R"("other")", R"("QorvanTessary")", "", {"title:main"}},
      {"plugin:app|name", R"({"label":"nowhere"})", R"("QorvanTessary")", "", {}},
      // Labels of no window: nothing is asked of any window.
      {"plugin:window|hide", R"({"label":"nowhere"})", "", "window not found", {}},
      {"plugin:window|is_visible", R"({"label":""})", "", "window not found", {}},
      {"plugin:window|show", R"({"label":"main\u0000"})", "", "window not found", {}},
      {"plugin:window|show", R"({"label":"MAIN"})", "", "window not found", {}},
      {"plugin:window|show", R"({"label":" main"})", "", "window not found", {}},
      // Commands the groups know but this shell does not carry out, commands
      // and groups nobody knows.
      {"plugin:window|minimize",
       "{}",
       "",
       "plugin:window|minimize is not available in this build",
       {}},
      {"plugin:window|set_title",
       R"({"value":"x"})",
       "",
       "plugin:window|set_title is not available in this build",
       {}},
      {"plugin:app|app_show", "{}", "", "plugin:app|app_show is not available in this build", {}},
      {"plugin:window|explode", "{}", "", "Command explode not found", {}},
      {"plugin:window|", "{}", "", "Command  not found", {}},
      {"plugin:app|Name", "{}", "", "Command Name not found", {}},
      {"plugin:nowhere|show", "{}", "", "plugin nowhere not found", {}},
      {"show", "{}", "", "Command show not found", {}},
      // Closing a window: its close request goes to the handlers (none here),
      // then it is destroyed; from then on it is no window at all.
      {"plugin:window|close", R"({"label":"other"})", "null", "", {"close:other"}},
      {"plugin:window|get_all_windows", "{}", R"(["main"])", "", {}},
      {"plugin:window|show", R"({"label":"other"})", "", "window not found", {}},
      {"plugin:window|title", R"({"label":"other"})", "", "window not found", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.command + " " + r.args);
    const std::size_t from = fake::state().log.size();
    const auto answer = fake::page_call("main", r.command, r.args);
    ASSERT_TRUE(answer) << "the call was dropped";
    if (r.error.empty()) {
      ASSERT_TRUE(*answer) << answer->error().message;
      EXPECT_EQ(**answer, r.answer);
    } else {
      ASSERT_FALSE(*answer) << **answer;
      EXPECT_EQ(answer->error().message, r.error);
    }
    EXPECT_EQ(log_since(from), r.native_calls);
  }
}

// The window system's own errors reach the page as they are.
TEST_F(BuiltinCommands, FailedNativeRequestsAnswerWithTheirErrors) {
  fake::state().windows.at("main").fail_queries = true;
  fake::state().windows.at("main").fail_requests = true;
  const std::pair<const char*, const char*> rows[] = {
      {"plugin:window|show", "show failed"},
      {"plugin:window|set_focus", "focus failed"},
      {"plugin:window|close", "close failed"},
      {"plugin:window|is_visible", "is_visible failed"},
      {"plugin:window|title", "title failed"},
      {"plugin:window|inner_size", "inner_size failed"},
      {"plugin:window|outer_position", "outer_position failed"},
  };
  for (const auto& [command, message] : rows) {
    const auto answer = fake::page_call("main", command);
    ASSERT_TRUE(answer) << command;
    ASSERT_FALSE(*answer) << command << " answered " << **answer;
    EXPECT_EQ(answer->error().message, message) << command;
  }
  // The failed close left the window in place.
  EXPECT_FALSE(fake::state().windows.at("main").destroyed);
  const auto windows = fake::page_call("main", "plugin:window|get_all_windows");
  ASSERT_TRUE(windows && *windows);
  EXPECT_EQ(**windows, R"(["main","other"])");
}

// A call that was on its way when its own window went away, and arguments
// the page channel never delivers (text that is no JSON at all).
TEST_F(BuiltinCommands, ACallerThatIsGoneAndArgumentsThatAreNoJson) {
  const window_handle main = *get_webview_window(*fake::state().app, "main");
  const window_handle gone = *get_webview_window(*fake::state().app, "other");
  fake::destroy_window("other");
  const std::size_t from = fake::state().log.size();
  struct row {
    const window_handle& caller;
    const char* group;
    const char* command;
    std::string args;
    const char* answer;  // or else
    const char* error;
  };
  const row rows[] = {
      {gone, "window", "show", "{}", nullptr, "the window is gone"},
      {gone, "window", "close", "{}", nullptr, "the window is gone"},
      {gone, "window", "is_visible", "{}", nullptr, "the window is gone"},
      {gone, "window", "inner_size", "{}", nullptr, "the window is gone"},
      {gone, "window", "current_monitor", "{}", "null", nullptr},
      // A label still reaches a live window, and the rest of the run goes on.
      {gone, "window", "title", R"({"label":"main"})", R"("QorvanTessary")", nullptr},
      {gone, "window", "get_all_windows", "{}", R"(["main"])", nullptr},
      {gone, "app", "name", "{}", R"("QorvanTessary")", nullptr},
      {gone, "other", "show", "{}", nullptr, "plugin:other|show is not available in this build"},
      // Text that is no JSON counts as no arguments.
      {main, "window", "title", R"({"label":)", R"("QorvanTessary")", nullptr},
      {main, "window", "title", "\xff\xfe", R"("QorvanTessary")", nullptr},
      {main, "window", "title", "", R"("QorvanTessary")", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.group) + "|" + r.command + " " + r.args);
    const result<std::string> answer = run_builtin_command(r.caller, r.group, r.command, r.args);
    if (r.error == nullptr) {
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(*answer, r.answer);
    } else {
      ASSERT_FALSE(answer) << *answer;
      EXPECT_EQ(answer.error().message, r.error);
    }
  }
  EXPECT_EQ(log_since(from), std::vector<std::string>(4, "title:main"));
}

}  // namespace
}  // namespace vandrel::platform
