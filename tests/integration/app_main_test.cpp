// The entry routine end to end against the fake window shell, with the real
// context, the real facilities (on temporary folders) and a real probe.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "integration/fake/fake_shell.h"
#include "shell/app_main.h"

namespace vandrel::shell {
namespace {

class AppMain : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        std::filesystem::temp_directory_path() / ("vandrel-app-main-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    fake::reset();
  }
  void TearDown() override {
    unsetenv("VANDREL_URL");
    std::filesystem::remove_all(root_);
  }
  void run() {
    try {
      app_main();
    } catch (const fake::run_finished&) {
    }
  }
  std::filesystem::path root_;
};

TEST_F(AppMain, StartUpOrder) {
  // Nothing listens on port 1: the probe fails at once and shows the error page.
  setenv("VANDREL_URL", "  http://127.0.0.1:1/vandrel/\n", 1);
  run();
  // The facilities in the order registered (the window shell sets them up in
  // that order, see integration/builtin_commands_test.cpp), the window-event
  // handler, then the run: the loop, in which the setup hook makes the window.
  EXPECT_EQ(fake::plugin_names(), (std::vector<std::string>{"single-instance", "window-state"}));
  EXPECT_EQ(fake::window_event_handler_count(), 1u);
  const std::vector<std::string> expected = {
      "open_native_app",
      "run_loop",
      "create_webview_window:main",
  };
  auto& log = fake::state().log;
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  EXPECT_EQ(log.back(), "build_tray_icon:main");

  // The context arrived whole.
  const auto& runtime = *fake::state().runtime;
  EXPECT_EQ(runtime.product_name, "QorvanTessary");
  EXPECT_EQ(runtime.version, "0.1.2");
  EXPECT_EQ(runtime.app_identifier, "com.qorvan.tess");
  ASSERT_TRUE(runtime.assets);
  EXPECT_TRUE(runtime.assets->get_asset("/loading.html"));
  ASSERT_TRUE(runtime.default_window_icon);
  EXPECT_EQ(
      runtime.default_window_icon->pixels.size(),
      std::size_t{runtime.default_window_icon->width} * runtime.default_window_icon->height * 4);
  EXPECT_EQ(fake::state().invoke_key.size(), 20u);

  // The probe: the status script first, then the error page with the trimmed
  // address, percent-encoded.
  const auto pages = fake::wait_for_page_log(2);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0],
            "script:main:window.__vandrelSetStatus && "
            "window.__vandrelSetStatus('正在连接工作区…','通常只需一瞬');");
  EXPECT_NE(pages[1].find("window.location.replace(\""), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("error.html?url=http%3A%2F%2F127.0.0.1%3A1%2Fvandrel%2F\");"),
            std::string::npos)
      << pages[1];
}

TEST_F(AppMain, ClosingHidesTheWindowAndQuitRequestsExitZero) {
  setenv("VANDREL_URL", "http://127.0.0.1:1/", 1);
  run();
  EXPECT_FALSE(fake::request_close("main"));
  EXPECT_FALSE(fake::state().windows.at("main").visible);
  fake::choose_menu("quit");
  EXPECT_EQ(fake::state().exit_requests, std::vector<int>{0});
  (void)fake::wait_for_page_log(2);
}

TEST_F(AppMain, WindowCreationFailureIsFatalAndStartsNoProbe) {
  EXPECT_DEATH(
      {
        setenv("VANDREL_URL", "http://127.0.0.1:1/", 1);
        fake::state().fail_window_creation = true;
        run();
      },
      "Failed to setup app: error encountered during setup hook: webview creation failed");
}

}  // namespace
}  // namespace vandrel::shell
