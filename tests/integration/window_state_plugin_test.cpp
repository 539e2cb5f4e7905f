// The window-geometry plug-in wired into the fake window shell: set-up reads
// the file, window creation applies or captures the record, the exit writes
// the file, and the page commands answer with their texts.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake/fake_shell.h"
#include "shell/window_state_file.h"
#include "shell/window_state_plugin.h"

namespace vandrel::shell {
namespace {

// The plug-in's file is expected at config_/IDENTIFIER/.window-state.json.
constexpr const char* IDENTIFIER = "app.example.qtx";

// Each test gets a fresh temporary folder as XDG_CONFIG_HOME, so the file the plug-in reads and
// writes lands under config_.
class WindowStatePlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. Afterwards it
    // holds the created path.
    char pattern[] = "/tmp/vandrel-geometry-plugin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    config_ = pattern;
    setenv("XDG_CONFIG_HOME", pattern, 1);
    file_ = config_ / IDENTIFIER / ".window-state.json";
  }
  // Unsetting the variable and deleting the tree leaves nothing for the next test to pick up.
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config_);
  }

  // Runs the fake shell with the plug-in and a setup hook that creates "main".
  void run() {
    // The plug-in object is kept in facility_ so tests can call its hooks (on_exit, on_command,
    // on_window_event) directly, as the shell would.
    facility_ = make_window_state_plugin(".window-state.json", 63);
    platform::app_builder builder = platform::new_app_builder();
    platform::register_plugin(builder, facility_);
    // Creating "main" inside setup is what triggers the plug-in's handling of window creation.
    platform::set_setup_hook(builder, [](const platform::app_handle& app) -> status {
      platform::webview_window_settings settings;
      settings.label = "main";
      auto created = platform::create_webview_window(app, std::move(settings));
      if (!created) return std::unexpected(created.error());
      return {};
    });
    platform::app_runtime runtime;
    runtime.app_identifier = IDENTIFIER;
    try {
      (void)platform::run_app(std::move(builder), std::move(runtime));
    } catch (const fake::run_finished&) {
    }
  }

  const platform::app_handle& app() { return *fake::state().app; }
  fake::window_record& main_window() { return fake::state().windows.at("main"); }

  // Sends a page command on behalf of window "main"; args is the JSON argument text.
  result<std::string> command(const std::string& name, const std::string& args = "{}") {
    return facility_.on_command(app(), {name, args, "main"});
  }

  void write_file(const std::string& text) {
    std::filesystem::create_directories(file_.parent_path());
    // Binary mode writes the text byte for byte, including texts that are not valid records.
    std::ofstream(file_, std::ios::binary) << text;
  }
  std::string read_file() {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path config_;
  std::filesystem::path file_;
  platform::plugin facility_;
};

// With no file, the window is captured as the fake creates it: 1200×800 at 200,100. Setup makes no
// folder; only the exit writes.
TEST_F(WindowStatePlugin, FirstRunCapturesTheWindowAndTheExitWritesTheFile) {
  run();
  EXPECT_EQ(facility_.name, "window-state");
  EXPECT_FALSE(std::filesystem::exists(file_.parent_path()));

  facility_.on_exit(app());
  EXPECT_EQ(read_window_state_file(read_file()),
            (window_state_map{{"main", {1200, 800, 200, 100, 0, 0, false, true, true, false}}}));
}

TEST_F(WindowStatePlugin, WindowCreationAppliesTheSavedRecord) {
  // The "gone" record names a window that is never created; it must survive the exit save
  // unchanged.
  write_file(write_window_state_file({{"main", {1000, 700, 30, 40, 0, 0, false, true, true, false}},
                                      {"gone", {1, 2, 3, 4, 5, 6, true, false, false, true}}}));
  run();
  const auto& log = fake::state().log;
  const auto created = std::find(log.begin(), log.end(), "create_webview_window:main");
  ASSERT_NE(created, log.end());
  // The saved record is applied right after creation in this order: decorations, position, size,
  // fullscreen, then show and focus.
  EXPECT_EQ(std::vector<std::string>(created + 1, log.end()),
            (std::vector<std::string>{"set_decorations:main", "set_outer_position:main",
                                      "set_inner_size:main", "set_fullscreen:main", "show:main",
                                      "focus:main"}));
  EXPECT_EQ(main_window().outer, (platform::physical_position{30, 40}));
  EXPECT_EQ(main_window().inner, (platform::physical_size{1000, 700}));

  // Hidden in the tray at exit; the closed window's record comes back as it was.
  main_window().visible = false;
  facility_.on_exit(*fake::state().app);
  // The only value that changes is the visibility read from the window at exit.
  EXPECT_EQ(read_window_state_file(read_file()),
            (window_state_map{{"main", {1000, 700, 30, 40, 0, 0, false, false, true, false}},
                              {"gone", {1, 2, 3, 4, 5, 6, true, false, false, true}}}));
}

// A file that fails to parse (trailing text after the object) is neither rewritten nor removed at
// setup. The exit replaces it with one that parses.
TEST_F(WindowStatePlugin, ARejectedFileIsLeftAloneUntilTheExitRewritesIt) {
  const std::string rejected = R"({"main":{"width":1}} trailing)";
  write_file(rejected);
  run();
  EXPECT_EQ(read_file(), rejected);
  facility_.on_exit(app());
  EXPECT_TRUE(read_window_state_file(read_file()));
}

// Move and resize events update the held record. The fake's outer position is then changed to 1,1
// without an event, and the save with flags 8 does not pick it up, so 640,320 and 1000,660 remain.
TEST_F(WindowStatePlugin, FollowsTheWindowsEvents) {
  run();
  const auto window = platform::get_webview_window(app(), "main");
  ASSERT_TRUE(window);
  platform::window_event moved;
  moved.type = platform::window_event::kind::moved;
  moved.position = {640, 320};
  facility_.on_window_event(*window, moved);
  platform::window_event resized;
  resized.type = platform::window_event::kind::resized;
  resized.size = {1000, 660};
  facility_.on_window_event(*window, resized);

  // A save that refreshes only the visibility keeps what the events recorded.
  main_window().outer = {1, 1};
  main_window().visible = false;
  ASSERT_TRUE(command("save_window_state", R"({"flags":8})"));
  EXPECT_EQ(
      read_window_state_file(read_file()),
      (window_state_map{{"main", {1000, 660, 640, 320, 200, 100, false, false, true, false}}}));
}

TEST_F(WindowStatePlugin, AnswersItsCommands) {
  run();
  EXPECT_EQ(facility_.commands,
            (std::set<std::string>{"filename", "restore_state", "save_window_state"}));
  // The answer is JSON text, hence the quoted string.
  EXPECT_EQ(command("filename"), "\".window-state.json\"");

  // Missing or null flags are accepted; the save answers JSON null and creates the file.
  EXPECT_EQ(command("save_window_state"), "null");
  EXPECT_TRUE(std::filesystem::exists(file_));
  EXPECT_EQ(command("save_window_state", R"({"flags":null})"), "null");

  // Out-of-range, negative and string flags are all refused with an error, not clamped.
  const auto too_many = command("save_window_state", R"({"flags":64})");
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message, "Invalid state flags bits: 64");
  EXPECT_FALSE(command("save_window_state", R"({"flags":-1})"));
  EXPECT_FALSE(command("save_window_state", R"({"flags":"3"})"));

  // restore_state needs the label of an existing window. An unknown label, bad flags and a missing
  // label each fail.
  const auto missing = command("restore_state", R"({"label":"nowhere"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Couldn't find window with label: nowhere");
  const auto bad_flags = command("restore_state", R"({"label":"main","flags":100})");
  ASSERT_FALSE(bad_flags);
  EXPECT_EQ(bad_flags.error().message, "Invalid state flags bits: 100");
  EXPECT_FALSE(command("restore_state", "{}"));

  // After moving the window to 5,5, a restore with flags 2 issues only set_outer_position and puts
  // back the recorded 200,100.
  main_window().outer = {5, 5};
  fake::state().log.clear();
  EXPECT_EQ(command("restore_state", R"({"label":"main","flags":2})"), "null");
  EXPECT_EQ(fake::state().log, (std::vector<std::string>{"set_outer_position:main"}));
  EXPECT_EQ(main_window().outer, (platform::physical_position{200, 100}));
}

TEST_F(WindowStatePlugin, ASaveIntoAnUnusableFolderFailsWithoutEndingTheRun) {
  run();
  // write_file creates the parent folder. The file is then removed so the folder is empty, the
  // folder is removed, and a regular file is put at its path so any save there must fail.
  write_file("");
  std::filesystem::remove(file_);
  std::filesystem::remove(file_.parent_path());
  std::ofstream(file_.parent_path()) << "a file where the folder should be";
  EXPECT_FALSE(command("save_window_state"));
  // on_exit meets the same failure and returns without throwing or ending the process.
  facility_.on_exit(app());  // the error is ignored
}

}  // namespace
}  // namespace vandrel::shell
