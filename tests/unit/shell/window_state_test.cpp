#include "shell/window_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell/window_state_file.h"

namespace vandrel::shell {
namespace {

using platform::monitor;
using platform::physical_position;
using platform::physical_size;
using platform::window_event;

// A window that records every call as text and fails the one named `failing`.
class fake_window : public geometry_window {
 public:
  physical_size size{1200, 800};
  physical_position position{360, 140};
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  std::vector<monitor> screens{{{0, 0}, {1920, 1080}, 1.0}};
  std::string failing;
  std::vector<std::string> calls;
  std::function<void()> while_moving;  // runs inside set_outer_position

  result<physical_size> inner_size() override { return answer("inner_size", size); }
  result<physical_position> outer_position() override { return answer("outer_position", position); }
  result<bool> is_maximized() override { return answer("is_maximized", maximized); }
  result<bool> is_minimized() override { return answer("is_minimized", minimized); }
  result<bool> is_visible() override { return answer("is_visible", visible); }
  result<bool> is_decorated() override { return answer("is_decorated", decorated); }
  result<bool> is_fullscreen() override { return answer("is_fullscreen", fullscreen); }
  result<std::vector<monitor>> monitors() override { return answer("monitors", screens); }

  status set_decorations(bool on) override {
    return act("set_decorations " + text(on), [&] { decorated = on; });
  }
  status set_outer_position(physical_position at) override {
    return act("set_outer_position " + std::to_string(at.x) + "," + std::to_string(at.y), [&] {
      position = at;
      if (while_moving) while_moving();
    });
  }
  status set_inner_size(physical_size to) override {
    return act("set_inner_size " + std::to_string(to.width) + "x" + std::to_string(to.height),
               [&] { size = to; });
  }
  status maximize() override {
    return act("maximize", [&] { maximized = true; });
  }
  status set_fullscreen(bool on) override {
    return act("set_fullscreen " + text(on), [&] { fullscreen = on; });
  }
  status show() override {
    return act("show", [&] { visible = true; });
  }
  status focus() override {
    return act("focus", [] {});
  }

 private:
  static std::string text(bool value) { return value ? "true" : "false"; }
  bool fails(const std::string& call) {
    calls.push_back(call);
    return !failing.empty() && call.starts_with(failing);
  }
  template <class T>
  result<T> answer(const std::string& call, T value) {
    if (fails(call)) return fail("the window is gone");
    return value;
  }
  status act(const std::string& call, const std::function<void()>& effect) {
    if (fails(call)) return fail("the window is gone");
    effect();
    return {};
  }
};

using calls = std::vector<std::string>;

class WindowState : public ::testing::Test {
 protected:
  void store_record(const saved_window_state& record) { store.cache.records["main"] = record; }
  const saved_window_state& stored() { return store.cache.records.at("main"); }
  void event(const window_event& e, state_flags flags = all_state_flags) {
    window_state_on_event(store, "main", window, e, flags);
  }
  static window_event moved(std::int32_t x, std::int32_t y) {
    window_event e;
    e.type = window_event::kind::moved;
    e.position = {x, y};
    return e;
  }
  static window_event resized(std::uint32_t w, std::uint32_t h) {
    window_event e;
    e.type = window_event::kind::resized;
    e.size = {w, h};
    return e;
  }

  window_state_store store;
  fake_window window;
};

// --- restore --------------------------------------------------------------

struct placement_case {
  std::string name;
  std::vector<monitor> screens;
  physical_position saved;
  bool placed;
};

void PrintTo(const placement_case& test, std::ostream* out) { *out << test.name; }

class RestorePlacement : public WindowState,
                         public ::testing::WithParamInterface<placement_case> {};

TEST_P(RestorePlacement, UsesTheSavedPositionWhenAnyCornerIsOnAMonitor) {
  const placement_case& test = GetParam();
  window.screens = test.screens;
  store_record({800, 600, test.saved.x, test.saved.y, 0, 0, false, true, true, false});

  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));

  const std::string move =
      "set_outer_position " + std::to_string(test.saved.x) + "," + std::to_string(test.saved.y);
  calls expected = {"set_decorations true", "monitors"};
  if (test.placed) expected.push_back(move);
  expected.insert(expected.end(),
                  {"set_inner_size 800x600", "set_fullscreen false", "show", "focus"});
  EXPECT_EQ(window.calls, expected);
  EXPECT_EQ(window.position, (test.placed ? test.saved : physical_position{360, 140}));
  EXPECT_EQ(window.size, (physical_size{800, 600}));  // the size is applied either way
}

const std::vector<monitor> one_screen{{{0, 0}, {1920, 1080}, 1.0}};
const std::vector<monitor> two_screens{{{0, 0}, {1920, 1080}, 1.0},
                                       {{1920, -200}, {1280, 1024}, 1.5}};

INSTANTIATE_TEST_SUITE_P(
    Corners, RestorePlacement,
    ::testing::Values(placement_case{"inside", one_screen, {100, 100}, true},
                      placement_case{"only_top_left_on", one_screen, {1900, 1000}, true},
                      placement_case{"only_top_right_on", one_screen, {-700, 1000}, true},
                      placement_case{"only_bottom_left_on", one_screen, {1900, -500}, true},
                      placement_case{"only_bottom_right_on", one_screen, {-700, -500}, true},
                      // the right and bottom edges of a monitor are outside it
                      placement_case{"touching_right_edge", one_screen, {1920, 10}, false},
                      placement_case{"bottom_edge_on_the_top_row", one_screen, {10, -600}, true},
                      placement_case{"just_above", one_screen, {10, -601}, false},
                      placement_case{"all_corners_off", one_screen, {5000, 5000}, false},
                      placement_case{"on_the_second_monitor", two_screens, {2500, -150}, true},
                      placement_case{"a_removed_monitor", one_screen, {2500, -150}, false},
                      placement_case{"no_monitors", {}, {100, 100}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowState, RestoresAMaximizedRecordAtItsNormalPlaceThenMaximizes) {
  store_record({1000, 700, -8, -8, 200, 120, true, true, true, false});
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(window.calls, (calls{"set_decorations true", "monitors", "set_outer_position 200,120",
                                 "set_inner_size 1000x700", "maximize", "set_fullscreen false",
                                 "show", "focus"}));
  EXPECT_TRUE(window.maximized);
}

TEST_F(WindowState, AppliesOnlyTheFlaggedParts) {
  store_record({1000, 700, 10, 20, 0, 0, true, true, false, true});
  ASSERT_TRUE(restore_window_state(store, "main", window, 1 | 32));
  EXPECT_EQ(window.calls, (calls{"set_inner_size 1000x700", "set_fullscreen true"}));
}

TEST_F(WindowState, SavedInvisibilityOnlyLeavesOutShowAndFocus) {
  store_record({1000, 700, 10, 20, 0, 0, false, false, false, false});
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(window.calls, (calls{"set_decorations false", "monitors", "set_outer_position 10,20",
                                 "set_inner_size 1000x700", "set_fullscreen false"}));
  EXPECT_TRUE(window.visible);
}

TEST_F(WindowState, TheFirstFailingCallEndsTheRestore) {
  store_record({1000, 700, 10, 20, 0, 0, true, true, true, false});
  window.failing = "set_inner_size";
  const status done = restore_window_state(store, "main", window, all_state_flags);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "the window is gone");
  EXPECT_EQ(window.calls.back(), "set_inner_size 1000x700");
  EXPECT_FALSE(window.maximized);
}

TEST_F(WindowState, WithoutARecordCapturesTheWindowAndShowsIt) {
  window.visible = false;
  window.position = {-30, 45};
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(window.calls, (calls{"inner_size", "outer_position", "is_maximized", "is_visible",
                                 "is_decorated", "is_fullscreen", "show", "focus"}));
  EXPECT_EQ(stored(), (saved_window_state{1200, 800, -30, 45, 0, 0, false, false, true, false}));
}

TEST_F(WindowState, TreatsTheDefaultRecordAsNone) {
  store_record(default_window_state);
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(window.calls.front(), "inner_size");
  EXPECT_EQ(stored(), (saved_window_state{1200, 800, 360, 140, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, CapturesOnlyTheFlaggedPartsAndShowsOnlyWithVisible) {
  ASSERT_TRUE(restore_window_state(store, "main", window, 2 | 16));
  EXPECT_EQ(window.calls, (calls{"outer_position", "is_decorated"}));
  EXPECT_EQ(stored(), (saved_window_state{0, 0, 360, 140, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, CreationStoresTheDefaultRecordWhenTheCaptureFails) {
  window.failing = "outer_position";
  window_state_on_created(store, "main", window, all_state_flags);
  EXPECT_EQ(stored(), default_window_state);
  EXPECT_EQ(window.calls, (calls{"inner_size", "outer_position"}));
}

TEST_F(WindowState, CreationKeepsTheRecordThatTheRestoreApplied) {
  const saved_window_state saved{1000, 700, 10, 20, 0, 0, false, true, true, false};
  store_record(saved);
  window_state_on_created(store, "main", window, all_state_flags);
  EXPECT_EQ(stored(), saved);
  EXPECT_EQ(window.position, (physical_position{10, 20}));
}

// --- window events --------------------------------------------------------

TEST_F(WindowState, RecordsResizesOfANormalWindowOnly) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  event(resized(1100, 750));
  EXPECT_EQ(stored().width, 1100u);
  EXPECT_EQ(stored().height, 750u);

  window.maximized = true;
  event(resized(1920, 1050));
  window.maximized = false;
  window.minimized = true;
  event(resized(0, 0));
  EXPECT_EQ(stored().width, 1100u);
  EXPECT_EQ(stored().height, 750u);

  event(resized(1300, 900), all_state_flags & ~1u);  // without the size bit
  EXPECT_EQ(stored().width, 1100u);
}

TEST_F(WindowState, CountsAFailedStateQueryAsNotMaximizedNorMinimized) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  window.maximized = true;
  window.failing = "is_maximized";
  event(resized(640, 480));
  EXPECT_EQ(stored().width, 640u);

  window.minimized = true;
  window.failing = "is_minimized";
  event(moved(5, 6));
  EXPECT_EQ(stored().x, 5);
}

TEST_F(WindowState, RecordsMovesWithThePreviousPlaceButNotWhileMinimized) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  event(moved(50, 60));
  EXPECT_EQ(stored(), (saved_window_state{1000, 700, 50, 60, 10, 20, false, true, true, false}));

  window.minimized = true;
  event(moved(-32000, -32000));
  EXPECT_EQ(stored().x, 50);

  // Maximizing moves the window: the normal place waits in prev_x/prev_y.
  window.minimized = false;
  window.maximized = true;
  event(moved(0, 0));
  EXPECT_EQ(stored(), (saved_window_state{1000, 700, 0, 0, 50, 60, false, true, true, false}));

  event(moved(9, 9), all_state_flags & ~2u);  // without the position bit
  EXPECT_EQ(stored().x, 0);
}

TEST_F(WindowState, IgnoresEventsOfALabelWithoutRecord) {
  event(moved(50, 60));
  event(resized(640, 480));
  window_event close;
  close.type = window_event::kind::close_requested;
  event(close);
  EXPECT_TRUE(store.cache.records.empty());
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(WindowState, DoesNotRecordTheMovesAndResizesThatARestoreCauses) {
  const saved_window_state saved{1000, 700, 10, 20, 3, 4, false, true, true, false};
  store_record(saved);
  // The event arrives on the restoring thread, while the restore runs.
  window.while_moving = [&] {
    event(moved(10, 20));
    event(resized(1000, 700));
  };
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(stored(), saved);

  window.while_moving = nullptr;
  event(moved(70, 80));
  EXPECT_EQ(stored().prev_x, 10);
  EXPECT_EQ(stored().x, 70);
}

TEST_F(WindowState, SkipsMovesWhileAnotherThreadRestores) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  std::thread restorer([&] {
    std::lock_guard holding(store.restoring);
    std::thread mover([&] { event(moved(70, 80)); });
    mover.join();
  });
  restorer.join();
  EXPECT_EQ(stored().x, 10);
}

TEST_F(WindowState, RefreshesTheRecordOnACloseRequest) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  window.visible = false;
  window.position = {400, 300};
  window_event close;
  close.type = window_event::kind::close_requested;
  event(close);
  EXPECT_EQ(stored(), (saved_window_state{1200, 800, 400, 300, 0, 0, false, false, true, false}));
}

TEST_F(WindowState, OtherEventsDoNothing) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  for (auto type :
       {window_event::kind::destroyed, window_event::kind::focused, window_event::kind::unfocused,
        window_event::kind::scale_factor_changed, window_event::kind::theme_changed}) {
    window_event other;
    other.type = type;
    event(other);
  }
  EXPECT_TRUE(window.calls.empty());
}

// --- refresh --------------------------------------------------------------

TEST_F(WindowState, RefreshAsksInItsOrder) {
  saved_window_state record;
  ASSERT_TRUE(update_window_state(window, record, all_state_flags));
  EXPECT_EQ(window.calls, (calls{"is_maximized", "is_minimized", "is_fullscreen", "is_decorated",
                                 "is_visible", "inner_size", "outer_position"}));
  EXPECT_EQ(record, (saved_window_state{1200, 800, 360, 140, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, RefreshOfAMaximizedOrMinimizedWindowKeepsItsNormalGeometry) {
  for (const bool maximized : {true, false}) {
    fake_window w;
    w.maximized = maximized;
    w.minimized = !maximized;
    w.fullscreen = true;
    w.decorated = false;
    saved_window_state record{1000, 700, 10, 20, 3, 4, false, true, true, false};
    ASSERT_TRUE(update_window_state(w, record, all_state_flags));
    EXPECT_EQ(record, (saved_window_state{1000, 700, 10, 20, 3, 4, maximized, true, false, true}));
  }
}

TEST_F(WindowState, RefreshKeepsASizeWithAZeroDimension) {
  window.size = {0, 500};
  saved_window_state record{1000, 700, 10, 20, 3, 4, false, true, true, false};
  ASSERT_TRUE(update_window_state(window, record, all_state_flags));
  EXPECT_EQ(record.width, 1000u);
  EXPECT_EQ(record.height, 700u);
  EXPECT_EQ(record.x, 360);
  EXPECT_EQ(record.prev_x, 3);
}

TEST_F(WindowState, AFailedRefreshKeepsWhatItSetBefore) {
  window.fullscreen = true;
  window.decorated = false;
  window.failing = "is_visible";
  saved_window_state record{1000, 700, 10, 20, 0, 0, false, true, true, false};
  EXPECT_FALSE(update_window_state(window, record, all_state_flags));
  EXPECT_EQ(record, (saved_window_state{1000, 700, 10, 20, 0, 0, false, true, false, true}));
}

TEST_F(WindowState, RefreshAsksOnlyWhatTheFlagsNeed) {
  saved_window_state record;
  ASSERT_TRUE(update_window_state(window, record, 8));
  EXPECT_EQ(window.calls, (calls{"is_visible"}));
  window.calls.clear();
  ASSERT_TRUE(update_window_state(window, record, 4));
  EXPECT_EQ(window.calls, (calls{"is_maximized"}));
}

// --- load and save --------------------------------------------------------

class WindowStateFiles : public WindowState {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vandrel-geometry-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static status plain_write(const std::filesystem::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return out ? status{} : fail("write failed");
  }

  std::filesystem::path dir_;
};

TEST_F(WindowStateFiles, LoadGivesAnEmptyCacheForAMissingOrRejectedFileAndLeavesItAlone) {
  EXPECT_TRUE(load_window_state(dir_ / "absent.json").empty());
  const std::string rejected = "\xEF\xBB\xBF{}";
  write(dir_ / "bom.json", rejected);
  EXPECT_TRUE(load_window_state(dir_ / "bom.json").empty());
  EXPECT_EQ(read(dir_ / "bom.json"), rejected);
  EXPECT_TRUE(load_window_state(dir_).empty());  // a folder, not a file
}

TEST_F(WindowStateFiles, SaveRefreshesOpenWindowsAndWritesOtherLabelsUnchanged) {
  const saved_window_state other{640, 480, -1920, 0, 7, 8, true, false, false, true};
  store.cache.records = {{"main", {1000, 700, 10, 20, 0, 0, false, true, true, false}},
                         {"other", other}};
  fake_window other_window;  // open under a label without a record: not added
  const std::filesystem::path file = dir_ / "a" / "b" / ".window-state.json";

  ASSERT_TRUE(save_window_state(store, {{"main", window}, {"third", other_window}}, file,
                                all_state_flags, plain_write));

  const auto written = read_window_state_file(read(file));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (window_state_map{
                          {"main", {1200, 800, 360, 140, 0, 0, false, true, true, false}},
                          {"other", other},
                      }));
  EXPECT_EQ(read(file), write_window_state_file(*written));
  EXPECT_TRUE(other_window.calls.empty());
}

TEST_F(WindowStateFiles, AFailedRefreshWritesNothing) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  window.failing = "inner_size";
  bool wrote = false;
  const status done = save_window_state(store, {{"main", window}}, dir_ / "f.json", all_state_flags,
                                        [&](const std::filesystem::path&, std::string_view) {
                                          wrote = true;
                                          return status{};
                                        });
  EXPECT_FALSE(done);
  EXPECT_FALSE(wrote);
}

TEST_F(WindowStateFiles, SaveReportsAFailedWriteOrFolder) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  const auto failing_write = [](const std::filesystem::path&, std::string_view) -> status {
    return fail("disk full");
  };
  const status done = save_window_state(store, {}, dir_ / "f.json", all_state_flags, failing_write);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "disk full");

  write(dir_ / "plain", "x");  // a file where the folder should be
  EXPECT_FALSE(
      save_window_state(store, {}, dir_ / "plain" / "f.json", all_state_flags, plain_write));
}

}  // namespace
}  // namespace vandrel::shell
