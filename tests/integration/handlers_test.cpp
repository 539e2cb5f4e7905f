// The tray, the navigation guard and close-to-hide, wired through the shell's
// setup against the scripted fake of the window shell.
#include <gtest/gtest.h>

#include "integration/fake/fake_shell.h"
#include "shell/close_to_hide.h"
#include "shell/main_window.h"
#include "shell/navigation_guard.h"
#include "shell/second_instance.h"
#include "shell/tray.h"

namespace vandrel::shell {
namespace {

using platform::tray_icon_event;
using button = tray_icon_event::mouse_button;
using pressed = tray_icon_event::button_state;
using kind = tray_icon_event::kind;

// Gives the shell a runtime whose default icon is a 32 by 32 image with 4 bytes per pixel, all set
// to 255, so 4096 bytes. build_tray needs that icon; the death test further down shows that a
// runtime without one ends the process.
platform::app_runtime runtime_with_icon() {
  platform::app_runtime runtime;
  runtime.app_identifier = "com.qorvan.tess";
  runtime.default_window_icon =
      platform::rgba_image{std::vector<std::uint8_t>(32 * 32 * 4, 255), 32, 32};
  return runtime;
}

// Each test starts from a fresh fake world and runs the app once. The setup hook builds the main
// window with its navigation guard and then the tray, and close_to_hide is registered as a
// window-event handler. run_app throws run_finished after the queued work has run, so SetUp
// returns with the app's state still held in fake::state().
class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    auto builder = platform::new_app_builder();
    // The hook stops at the first failure: if the window cannot be built, its error becomes the
    // setup status and no tray is built.
    platform::set_setup_hook(builder, [](const platform::app_handle& app) -> status {
      // The guard is handed a cloned handle of its own instead of the hook's borrowed reference.
      // It is reached later through the window's on_navigation.
      auto window = build_main_window(app, navigation_guard{platform::clone_app_handle(app)});
      if (!window) return std::unexpected(window.error());
      return build_tray(app);
    });
    // This handler is what turns close requests into hides in CloseRequestHidesAndKeepsTheWindow.
    platform::add_window_event_handler(builder, close_to_hide);
    try {
      (void)platform::run_app(std::move(builder), runtime_with_icon());
    } catch (const fake::run_finished&) {
    }
  }
  // map::at throws if no "main" record exists. This only happens when setup failed to create the
  // window.
  fake::window_record& main() { return fake::state().windows.at("main"); }
  // Copies the native log from index `from` to the end. Tests read the log size just before an
  // action, so only that action's requests are compared. `from` must not exceed the log size.
  std::vector<std::string> log_since(std::size_t from) {
    auto& log = fake::state().log;
    return {log.begin() + static_cast<long>(from), log.end()};
  }
};

TEST_F(Handlers, MainWindowAndTrayAreBuiltAsTheUserSeesThem) {
  const auto& settings = main().settings;
  EXPECT_EQ(settings.label, "main");
  EXPECT_EQ(settings.start_page, "loading.html");
  EXPECT_EQ(settings.title, "QorvanTessary");
  EXPECT_EQ(settings.inner_size.width, 1200);
  EXPECT_EQ(settings.inner_size.height, 800);
  ASSERT_TRUE(settings.min_inner_size);
  EXPECT_EQ(settings.min_inner_size->width, 960);
  EXPECT_EQ(settings.min_inner_size->height, 640);
  EXPECT_TRUE(settings.resizable && settings.visible && settings.centered);

  // Dereferences the optional directly, so build_tray must have recorded a tray for this test to
  // be meaningful.
  const auto& tray = *fake::state().tray;
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "QorvanTessary");
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_EQ(tray.icon.width, 32u);
  // The icon group's other images go with it, for hosts that draw other sizes.
  std::vector<std::uint32_t> sides;
  for (const auto& image : tray.other_sizes) {
    EXPECT_EQ(image.width, image.height);
    // Each extra image is square with 4 bytes per pixel, for example 16 × 16 × 4 = 1024 bytes.
    EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 4);
    sides.push_back(image.width);
  }
  EXPECT_EQ(sides, (std::vector<std::uint32_t>{16, 24, 48, 64, 256}));
  const std::vector<std::pair<std::string, std::string>> items = {{"show_hide", "显示 / 隐藏"},
                                                                  {"quit", "退出"}};
  EXPECT_EQ(fake::state().menu_items, items);
  // The menu items must come before the menu, and the menu before the tray icon. The search starts
  // at the first show_hide item, and the next four log entries must match this order exactly.
  const std::vector<std::string> order = {"new_menu_item:show_hide", "new_menu_item:quit",
                                          "new_menu:show_hide:quit", "build_tray_icon:main"};
  auto& log = fake::state().log;
  auto first = std::find(log.begin(), log.end(), order.front());
  ASSERT_NE(first, log.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 4), order);
}

// The toggle always asks is_visible and then is_minimized. It hides only a window that is visible
// and not minimized. Every other case is restored, shown and focused, in that order.
TEST_F(Handlers, ToggleTable) {
  struct row {
    bool visible, minimized, fail_queries;
    bool hidden_after;
  };
  const row rows[] = {
      {true, false, false, true},    // shown: hide
      {false, false, false, false},  // hidden: show
      {true, true, false, false},    // minimized: restore
      {false, true, false, false},   // hidden and minimized: show
      {true, false, true, false},    // queries fail: counts as not visible, so show
  };
  for (const row& r : rows) {
    main().visible = r.visible;
    main().minimized = r.minimized;
    main().fail_queries = r.fail_queries;
    const std::size_t from = fake::state().log.size();
    fake::click_tray(button::left, pressed::up);
    // Query failures are switched off right after the click, so each row's own setting governs
    // only its own click.
    main().fail_queries = false;
    const auto calls = log_since(from);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "is_visible:main");  // both asked, visible first
    EXPECT_EQ(calls[1], "is_minimized:main");
    if (r.hidden_after) {
      EXPECT_FALSE(main().visible);
      // Two queries plus the single hide request.
      EXPECT_EQ(calls.size(), 3u);
    } else {
      const std::vector<std::string> show = {"unminimize:main", "show:main", "focus:main"};
      EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()), show);
      EXPECT_TRUE(main().visible);
      EXPECT_FALSE(main().minimized);
    }
  }
}

// Only a left-button release of kind click acts. Presses, other buttons, and double-click, enter,
// move and leave events cause no native request at all, not even the two queries.
TEST_F(Handlers, OnlyALeftButtonReleaseToggles) {
  const std::size_t from = fake::state().log.size();
  fake::click_tray(button::left, pressed::down);
  fake::click_tray(button::right, pressed::up);
  fake::click_tray(button::middle, pressed::up);
  fake::click_tray(button::left, pressed::up, kind::double_click);
  fake::click_tray(button::left, pressed::up, kind::enter);
  fake::click_tray(button::left, pressed::up, kind::move);
  fake::click_tray(button::left, pressed::up, kind::leave);
  EXPECT_TRUE(log_since(from).empty());
  EXPECT_TRUE(main().visible);
  // A double click brings two releases: the window ends as it started.
  fake::click_tray(button::left, pressed::up);
  fake::click_tray(button::left, pressed::up);
  EXPECT_TRUE(main().visible);
}

// Menu ids match exactly: different case, a trailing space, an empty id and the tray's own id
// "main" are all ignored.
TEST_F(Handlers, MenuIds) {
  fake::choose_menu("show_hide");
  EXPECT_FALSE(main().visible);
  fake::choose_menu("show_hide");
  EXPECT_TRUE(main().visible);
  for (const char* other : {"Show_Hide", "quit ", "", "main"}) fake::choose_menu(other);
  EXPECT_TRUE(fake::state().exit_requests.empty());
  EXPECT_TRUE(main().visible);
  // The window is hidden before quit to show that quitting does not depend on visibility. It asks
  // the loop to exit once, with code 0.
  main().visible = false;
  fake::choose_menu("quit");
  EXPECT_EQ(fake::state().exit_requests, std::vector<int>{0});
}

// Once the main window is gone, a tray release, the show_hide item and a second launch each find
// no window and issue no native request, not even queries.
TEST_F(Handlers, HandlersDoNothingWithoutTheMainWindow) {
  fake::destroy_window("main");
  const std::size_t from = fake::state().log.size();
  fake::click_tray(button::left, pressed::up);
  fake::choose_menu("show_hide");
  on_second_instance(*fake::state().app, {"/usr/bin/qorvantessary", "file.txt"}, "/tmp");
  EXPECT_TRUE(log_since(from).empty());
}

// With every request failing, show_main_window still issues unminimize, show and focus in that
// order. It ignores each failure instead of stopping.
TEST_F(Handlers, FailedRequestsAreIgnoredAndTheNextOneStillRuns) {
  main().visible = false;
  main().fail_requests = true;
  const std::size_t from = fake::state().log.size();
  show_main_window(*fake::state().app);
  const std::vector<std::string> calls = {"unminimize:main", "show:main", "focus:main"};
  EXPECT_EQ(log_since(from), calls);
}

TEST_F(Handlers, CloseRequestHidesAndKeepsTheWindow) {
  // request_close returning false means close_to_hide prevented the close. The record is kept,
  // just hidden.
  EXPECT_FALSE(fake::request_close("main"));
  EXPECT_FALSE(main().destroyed);
  EXPECT_FALSE(main().visible);
  // A failed hide leaves the window open; the close is refused all the same.
  main().visible = true;
  main().fail_requests = true;
  EXPECT_FALSE(fake::request_close("main"));
  EXPECT_TRUE(main().visible);
  main().fail_requests = false;
  // The failed hide left the window visible, so the first release hides it and the second shows
  // it.
  fake::click_tray(button::left, pressed::up);  // shown: hides
  fake::click_tray(button::left, pressed::up);  // and back
  EXPECT_TRUE(main().visible);
}

TEST_F(Handlers, SecondInstanceShowsRestoresAndFocuses) {
  main().visible = false;
  main().minimized = true;
  // A second launch takes the same path as the tray's show: a hidden, minimized window ends up
  // visible, restored and focused, whatever the arguments and working folder.
  on_second_instance(*fake::state().app, {"/usr/bin/qorvantessary", "--anything"}, "/");
  EXPECT_TRUE(main().visible);
  EXPECT_FALSE(main().minimized);
  EXPECT_TRUE(main().focused);
}

// Addresses as the webview's URL parser reports them: scheme lower-cased,
// host kept as written for a scheme that is not special.
TEST_F(Handlers, NavigationGuardTable) {
  // on_navigation returns true to allow a navigation. Only scheme "vandrel" with host exactly
  // "quit" is blocked and asks the loop to exit. The host comparison is case-sensitive, because
  // the parser keeps hosts of non-special schemes as written.
  struct row {
    const char* scheme;
    std::optional<std::string> host;
    bool quits;
  };
  const row rows[] = {
      {"vandrel", "quit", true},  // vandrel://quit, VANDREL://quit, Vandrel://quit, with /, ?x, #y
      {"vandrel", "QUIT", false},          {"vandrel", std::nullopt, false},  // vandrel:quit
      {"vandrel", "quit.", false},         {"https", "quit", false},
      {"vandrel-app", "localhost", false}, {"http", "127.0.0.1", false},
      {"vandrelx", "quit", false},
  };
  const auto& window = main();
  for (const row& r : rows) {
    // Cleared per row, so the count reflects only this row's navigation.
    fake::state().exit_requests.clear();
    // Rows that share a scheme get the same text here yet differ in outcome, for example host
    // "quit" against no host. So the verdict comes from the scheme and host fields.
    const platform::url target{std::string(r.scheme) + "://", r.scheme, r.host};
    EXPECT_EQ(window.settings.on_navigation(target), !r.quits) << r.scheme;
    EXPECT_EQ(fake::state().exit_requests.size(), r.quits ? 1u : 0u) << r.scheme;
  }
  // Through the shared URL parser: the quit address in capitals still quits.
  fake::state().exit_requests.clear();
  // navigate returns false when blocked. The parser lower-cases the scheme, and the query and
  // fragment do not matter.
  EXPECT_FALSE(fake::navigate("main", "VANDREL://quit?x#y"));
  EXPECT_TRUE(fake::navigate("main", "vandrel://QUIT"));
  // "vandrel" appears only in the path here, so this is an ordinary navigation.
  EXPECT_TRUE(fake::navigate("main", "https://tessary.qorvan.example/vandrel/"));
  // Of the three navigations, only the first asked to exit.
  EXPECT_EQ(fake::state().exit_requests, std::vector<int>{0});
}

// The runtime has no default icon. The hook returns success early when no window exists, so the
// death must come from build_tray after the main window was created.
TEST(HandlersSetup, MissingIconIsFatalAfterTheWindowExists) {
  EXPECT_DEATH(
      {
        fake::reset();
        auto builder = platform::new_app_builder();
        platform::set_setup_hook(builder, [](const platform::app_handle& app) -> status {
          (void)build_main_window(app, navigation_guard{app});
          if (!fake::state().windows.contains("main")) return {};
          return build_tray(app);
        });
        platform::app_runtime runtime;
        try {
          (void)platform::run_app(std::move(builder), std::move(runtime));
        } catch (const fake::run_finished&) {
        }
      },
      "missing default window icon");
}

// fail_tray_icon makes the fake's tray creation fail. The hook returns that error, and run_app
// ends the process with a message wrapping the error text.
TEST(HandlersSetup, TrayFailureEndsTheProcessAsASetupFailure) {
  EXPECT_DEATH(
      {
        fake::reset();
        fake::state().fail_tray_icon = true;
        auto builder = platform::new_app_builder();
        platform::set_setup_hook(builder,
                                 [](const platform::app_handle& app) { return build_tray(app); });
        try {
          (void)platform::run_app(std::move(builder), runtime_with_icon());
        } catch (const fake::run_finished&) {
        }
      },
      "Failed to setup app: error encountered during setup hook: tray icon failed");
}

}  // namespace
}  // namespace vandrel::shell
