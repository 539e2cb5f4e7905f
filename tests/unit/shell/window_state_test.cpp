/*
 * Tests how a window's geometry and modes are captured into a per-label record, restored onto the
 * window, kept current from window events, and loaded from and saved to the state file.
 * fake_window answers each query from a plain field and logs every call, so the tests can check
 * the exact order of calls. It fails any call whose log text starts with `failing`. late_window
 * passes requests and played-back window-system events through geometry_reports, so that reports
 * arriving after a restore reach window_state_on_event only when they fall due. The flag bits used
 * here select the parts: 1 size, 2 position, 4 maximized, 8 visible, 16 decorations, 32 full
 * screen.
 */
#include "shell/window_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/geometry_reports.h"
#include "shell/window_state_file.h"

namespace vandrel::shell {
namespace {

using namespace std::chrono_literals;
using platform::monitor;
using platform::physical_position;
using platform::physical_size;
using platform::window_event;

// A window that records every call as text and fails the one named `failing`.
class fake_window : public window_state_target {
 public:
  // These defaults are the values a capture reports: 1200x800 at 360,140 on a single 1920x1080
  // monitor. Several expected records are built from them.
  physical_size size{1200, 800};
  physical_position position{360, 140};
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  std::vector<monitor> screens{{{0, 0}, {1920, 1080}, 1.0}};
  // This is matched as a prefix of the logged call, so "set_inner_size" fails every size request
  // whatever its value. An empty string fails nothing.
  std::string failing;
  // A call is logged before it is judged, so after a failure calls.back() is the call that failed.
  std::vector<std::string> calls;
  // Runs inside set_outer_position after the new position is stored. It lets a test send events
  // while a restore is still in progress.
  std::function<void()> while_moving;  // runs inside set_outer_position

  // Each query reports the field's value at the moment of the call, so a test can change a field
  // between events.
  result<physical_size> inner_size() override { return answer("inner_size", size); }
  result<physical_position> outer_position() override { return answer("outer_position", position); }
  result<bool> is_maximized() override { return answer("is_maximized", maximized); }
  result<bool> is_minimized() override { return answer("is_minimized", minimized); }
  result<bool> is_visible() override { return answer("is_visible", visible); }
  result<bool> is_decorated() override { return answer("is_decorated", decorated); }
  result<bool> is_fullscreen() override { return answer("is_fullscreen", fullscreen); }
  result<std::vector<monitor>> monitors() override { return answer("monitors", screens); }

  // act applies the change only when the call does not fail, so a failed request leaves the fake's
  // state as it was.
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
  // Logs the call first, then decides whether it fails, so failing calls appear in `calls` too.
  bool fails(const std::string& call) {
    calls.push_back(call);
    return !failing.empty() && call.starts_with(failing);
  }
  template <class T>
  result<T> answer(const std::string& call, T value) {
    // The error from fail is returned in place of the value, with the same message for every call.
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
  // Most tests use the single label "main", written straight into the store's cache.
  void store_record(const saved_window_state& record) { store.cache.records["main"] = record; }
  const saved_window_state& stored() { return store.cache.records.at("main"); }
  // By default all parts are flagged. Passing all_state_flags with one bit cleared tests a part
  // that is left out.
  void event(const window_event& e, state_flags flags = all_state_flags) {
    window_state_on_event(store, "main", window, e, flags);
  }
  // Only the position is set; the event's size keeps its default.
  static window_event moved(std::int32_t x, std::int32_t y) {
    window_event e;
    e.type = window_event::kind::moved;
    e.position = {x, y};
    return e;
  }
  // Only the size is set; the event's position keeps its default.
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
  // The saved top-left corner of an 800x600 window.
  physical_position saved;
  // Whether the restore may move the window there.
  bool placed;
};

void PrintTo(const placement_case& test, std::ostream* out) { *out << test.name; }

class RestorePlacement : public WindowState,
                         public ::testing::WithParamInterface<placement_case> {};

TEST_P(RestorePlacement, UsesTheSavedPositionWhenAnyCornerIsOnAMonitor) {
  const placement_case& test = GetParam();
  window.screens = test.screens;
  // A normal, visible, decorated and not full-screen record, so the expected calls differ only by
  // the move.
  store_record({800, 600, test.saved.x, test.saved.y, 0, 0, false, true, true, false});

  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));

  const std::string move =
      "set_outer_position " + std::to_string(test.saved.x) + "," + std::to_string(test.saved.y);
  // The restore sets the decorations first, then asks for the monitors, moves only when the
  // placement allows it, and then sets the size, full screen, show and focus.
  calls expected = {"set_decorations true", "monitors"};
  if (test.placed) expected.push_back(move);
  expected.insert(expected.end(),
                  {"set_inner_size 800x600", "set_fullscreen false", "show", "focus"});
  EXPECT_EQ(window.calls, expected);
  // When the window is not placed, it keeps the fake's default position.
  EXPECT_EQ(window.position, (test.placed ? test.saved : physical_position{360, 140}));
  EXPECT_EQ(window.size, (physical_size{800, 600}));  // the size is applied either way
}

const std::vector<monitor> one_screen{{{0, 0}, {1920, 1080}, 1.0}};
const std::vector<monitor> two_screens{{{0, 0}, {1920, 1080}, 1.0},
                                       {{1920, -200}, {1280, 1024}, 1.5}};

// The four corners are x,y and x+800,y+600 combined, each tested against half-open monitor ranges.
// For example, at -700,1000 only the top-right corner 100,1000 lies on the screen. At 10,-600 the
// bottom corners reach y=0, the top row, but at 10,-601 they reach -1 and miss it. At 1920,10 the
// nearest corner x is already the monitor's right edge. The point 2500,-150 lies in the second
// monitor's range 1920..3200 by -200..824.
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

// --- size bounds ----------------------------------------------------------

monitor screen_with_work_area(physical_position at, physical_size size, physical_position area_at,
                              physical_size area, bool primary = false) {
  // Scale 1.0, with the work area kept apart from the monitor bounds. primary is false unless the
  // caller asks for it.
  monitor screen{at, size, 1.0};
  screen.work_area_position = area_at;
  screen.work_area_size = area;
  screen.primary = primary;
  return screen;
}

// 1600x1000 with a task bar of 26 at the bottom, and a primary 1920x1080 to its
// right with a panel of 32 at the top.
const std::vector<monitor> panelled_screens{
    screen_with_work_area({0, 0}, {1600, 1000}, {0, 0}, {1600, 974}),
    screen_with_work_area({1600, 0}, {1920, 1080}, {1600, 32}, {1920, 1048}, true)};

struct bounds_case {
  std::string name;
  std::vector<monitor> screens;
  saved_window_state record;
  // An empty optional means the placement leaves the window's position alone.
  std::optional<physical_position> position;
  physical_size size;
};

void PrintTo(const bounds_case& test, std::ostream* out) { *out << test.name; }

class SavedSizeBounds : public ::testing::TestWithParam<bounds_case> {};

TEST_P(SavedSizeBounds, KeepTheWindowInsideTheWorkAreaItLandsOn) {
  const bounds_case& test = GetParam();
  // place_saved_window needs only the monitors and the record; the tests below check that the
  // restore applies its result.
  const saved_placement placed = place_saved_window(test.screens, test.record);
  EXPECT_EQ(placed.position, test.position);
  EXPECT_EQ(placed.size, test.size);
}

saved_window_state normal_record(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) {
  // Previous place 0,0, not maximized, visible, decorated, not full screen.
  return {w, h, x, y, 0, 0, false, true, true, false};
}

// Worked cases. For huge_on_the_primary, 1700,100 lies on the primary, so its work area of
// 1920x1048 at 1600,32 bounds the size, and both coordinates move to the work area's origin. For
// too_wide_only, 1700 is wider than the left work area's 1600, so x goes from 50 to 0 while y=300
// stays, because 600 fits in 974. For too_tall_only, 1800,400 lies on the primary and 1500 exceeds
// 1048, so y becomes 32 while x stays, because 1800+800 fits. For
// huge_with_only_its_far_corner_on, the bottom-right corner at 1000,500 lands on the left monitor.
INSTANTIATE_TEST_SUITE_P(
    Monitors, SavedSizeBounds,
    ::testing::Values(bounds_case{"fits_as_saved",
                                  panelled_screens,
                                  normal_record(1000, 700, 100, 50),
                                  physical_position{100, 50},
                                  {1000, 700}},
                      bounds_case{"exactly_the_work_area",
                                  panelled_screens,
                                  normal_record(1600, 974, 0, 0),
                                  physical_position{0, 0},
                                  {1600, 974}},
                      // Reduced to the work area and moved to its edge, title bar below the panel.
                      bounds_case{"huge_on_the_primary",
                                  panelled_screens,
                                  normal_record(100000, 100000, 1700, 100),
                                  physical_position{1600, 32},
                                  {1920, 1048}},
                      bounds_case{"huge_with_only_its_far_corner_on",
                                  panelled_screens,
                                  normal_record(100000, 100000, -99000, -99500),
                                  physical_position{0, 0},
                                  {1600, 974}},
                      bounds_case{"larger_than_every_monitor",
                                  panelled_screens,
                                  normal_record(4000, 3000, 10, 10),
                                  physical_position{0, 0},
                                  {1600, 974}},
                      // Only the dimension that is too large moves.
                      bounds_case{"too_wide_only",
                                  panelled_screens,
                                  normal_record(1700, 600, 50, 300),
                                  physical_position{0, 300},
                                  {1600, 600}},
                      bounds_case{"too_tall_only",
                                  panelled_screens,
                                  normal_record(800, 1500, 1800, 400),
                                  physical_position{1800, 32},
                                  {800, 1048}},
                      bounds_case{"the_largest_size",
                                  panelled_screens,
                                  normal_record(4294967295u, 4294967295u, 2147483647, 2147483647),
                                  std::nullopt,
                                  {1920, 1048}},
                      // Off every monitor: the position is left alone, the primary bounds the size.
                      bounds_case{"off_every_monitor",
                                  panelled_screens,
                                  normal_record(5000, 5000, 9000, 9000),
                                  std::nullopt,
                                  {1920, 1048}},
                      bounds_case{
                          "off_every_monitor_without_a_primary",
                          {screen_with_work_area({0, 0}, {1600, 1000}, {0, 0}, {1600, 974}),
                           screen_with_work_area({1600, 0}, {1280, 1024}, {1600, 0}, {1280, 1000})},
                          normal_record(5000, 5000, -9000, 0),
                          std::nullopt,
                          {1600, 974}},
                      // A maximized record lands by its normal place.
                      bounds_case{"maximized_by_its_normal_place",
                                  panelled_screens,
                                  {3000, 2000, 1600, 32, 100, 100, true, true, true, false},
                                  physical_position{0, 0},
                                  {1600, 974}},
                      // Without work areas the whole monitor counts.
                      bounds_case{"no_work_area_known",
                                  {{{0, 0}, {1280, 1024}, 1.0}},
                                  normal_record(2000, 900, 5, 5),
                                  physical_position{0, 5},
                                  {1280, 900}},
                      bounds_case{"no_monitors",
                                  {},
                                  normal_record(100000, 100000, 0, 0),
                                  std::nullopt,
                                  {100000, 100000}}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowState, RestoreAppliesTheBoundedPlacement) {
  window.screens = panelled_screens;
  // A record far larger than any monitor, saved at the left monitor's origin.
  store_record(normal_record(100000, 100000, 0, 0));
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  // The size sent is the left work area's size, not the record's size of 100000x100000.
  EXPECT_EQ(window.calls,
            (calls{"set_decorations true", "monitors", "set_outer_position 0,0",
                   "set_inner_size 1600x974", "set_fullscreen false", "show", "focus"}));
  // The record itself stays as it was read until the window reports back.
  EXPECT_EQ(stored(), normal_record(100000, 100000, 0, 0));
}

TEST_F(WindowState, RestoresAMaximizedRecordAtItsNormalPlaceThenMaximizes) {
  // x,y hold the maximized place -8,-8, and prev_x,prev_y hold the normal place.
  store_record({1000, 700, -8, -8, 200, 120, true, true, true, false});
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  // The window is moved to prev_x,prev_y and sized before it is maximized, so un-maximizing
  // returns it to 200,120. The maximized x,y are never sent.
  EXPECT_EQ(window.calls, (calls{"set_decorations true", "monitors", "set_outer_position 200,120",
                                 "set_inner_size 1000x700", "maximize", "set_fullscreen false",
                                 "show", "focus"}));
  EXPECT_TRUE(window.maximized);
}

TEST_F(WindowState, AppliesOnlyTheFlaggedParts) {
  store_record({1000, 700, 10, 20, 0, 0, true, true, false, true});
  // Only size and full screen are flagged, so no decorations, move or maximize are sent. The
  // visible bit is missing too, so there is no show and no focus.
  ASSERT_TRUE(restore_window_state(store, "main", window, 1 | 32));
  // The monitors bound the size even when the position is not applied.
  EXPECT_EQ(window.calls, (calls{"monitors", "set_inner_size 1000x700", "set_fullscreen true"}));
}

TEST_F(WindowState, SavedInvisibilityOnlyLeavesOutShowAndFocus) {
  store_record({1000, 700, 10, 20, 0, 0, false, false, false, false});
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(window.calls, (calls{"set_decorations false", "monitors", "set_outer_position 10,20",
                                 "set_inner_size 1000x700", "set_fullscreen false"}));
  // A record saved as invisible only skips show and focus; nothing hides the window, so the fake
  // stays visible.
  EXPECT_TRUE(window.visible);
}

TEST_F(WindowState, TheFirstFailingCallEndsTheRestore) {
  store_record({1000, 700, 10, 20, 0, 0, true, true, true, false});
  window.failing = "set_inner_size";
  const status done = restore_window_state(store, "main", window, all_state_flags);
  // The restore stops at the first error and passes its message on unchanged.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "the window is gone");
  EXPECT_EQ(window.calls.back(), "set_inner_size 1000x700");
  // The maximize that would have followed the size request is never sent.
  EXPECT_FALSE(window.maximized);
}

TEST_F(WindowState, WithoutARecordCapturesTheWindowAndShowsIt) {
  window.visible = false;
  window.position = {-30, 45};
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  // With no record, the window is captured in this order, without asking is_minimized. It is then
  // shown and focused even though it was hidden.
  EXPECT_EQ(window.calls, (calls{"inner_size", "outer_position", "is_maximized", "is_visible",
                                 "is_decorated", "is_fullscreen", "show", "focus"}));
  // The record is captured before show, so visible is false, and prev_x,prev_y start at 0,0.
  EXPECT_EQ(stored(), (saved_window_state{1200, 800, -30, 45, 0, 0, false, false, true, false}));
}

TEST_F(WindowState, TreatsTheDefaultRecordAsNone) {
  // A record equal to default_window_state counts as missing, so the window is captured instead of
  // being restored to it.
  store_record(default_window_state);
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(window.calls.front(), "inner_size");
  EXPECT_EQ(stored(), (saved_window_state{1200, 800, 360, 140, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, CapturesOnlyTheFlaggedPartsAndShowsOnlyWithVisible) {
  // Position and decorations only: two queries, and with visible unflagged there is no show or
  // focus.
  ASSERT_TRUE(restore_window_state(store, "main", window, 2 | 16));
  EXPECT_EQ(window.calls, (calls{"outer_position", "is_decorated"}));
  // Unflagged fields keep these values: a zero size, not maximized, visible and not full screen.
  // Only x,y and decorated come from the window.
  EXPECT_EQ(stored(), (saved_window_state{0, 0, 360, 140, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, CreationStoresTheDefaultRecordWhenTheCaptureFails) {
  window.failing = "outer_position";
  // Creation with no record tries a capture. A failed query stops the capture and stores the
  // default record in its place.
  window_state_on_created(store, "main", window, all_state_flags);
  EXPECT_EQ(stored(), default_window_state);
  EXPECT_EQ(window.calls, (calls{"inner_size", "outer_position"}));
}

TEST_F(WindowState, CreationKeepsTheRecordThatTheRestoreApplied) {
  const saved_window_state saved{1000, 700, 10, 20, 0, 0, false, true, true, false};
  store_record(saved);
  // With a record present, creation restores it, moving the window to 10,20, and leaves the record
  // as it was.
  window_state_on_created(store, "main", window, all_state_flags);
  EXPECT_EQ(stored(), saved);
  EXPECT_EQ(window.position, (physical_position{10, 20}));
}

// --- window events --------------------------------------------------------

TEST_F(WindowState, RecordsResizesOfANormalWindowOnly) {
  // A resize is recorded only while the window is in none of maximized, minimized or full screen,
  // each asked of the window at event time.
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  event(resized(1100, 750));
  EXPECT_EQ(stored().width, 1100u);
  EXPECT_EQ(stored().height, 750u);

  window.maximized = true;
  // Maximized, minimized and full-screen sizes are not the normal size, so none of them overwrites
  // 1100x750.
  event(resized(1920, 1050));
  window.maximized = false;
  window.minimized = true;
  event(resized(0, 0));
  window.minimized = false;
  window.fullscreen = true;
  event(resized(1920, 1080));
  EXPECT_EQ(stored().width, 1100u);
  EXPECT_EQ(stored().height, 750u);
  window.fullscreen = false;

  // Without the size bit, even a normal window's resize is ignored.
  event(resized(1300, 900), all_state_flags & ~1u);  // without the size bit
  EXPECT_EQ(stored().width, 1100u);
}

TEST_F(WindowState, CountsAFailedStateQueryAsNotMaximizedNorMinimized) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  window.maximized = true;
  // A failed is_maximized counts as not maximized, so the 640x480 resize is recorded.
  window.failing = "is_maximized";
  event(resized(640, 480));
  EXPECT_EQ(stored().width, 640u);

  window.minimized = true;
  // Likewise a failed is_minimized counts as not minimized, so the move is recorded.
  window.failing = "is_minimized";
  event(moved(5, 6));
  EXPECT_EQ(stored().x, 5);
}

TEST_F(WindowState, RecordsMovesWithThePreviousPlaceButNotWhileMinimizedOrFullScreen) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  // A move shifts the old x,y into prev_x,prev_y: 10,20 becomes the previous place and 50,60 the
  // current one.
  event(moved(50, 60));
  EXPECT_EQ(stored(), (saved_window_state{1000, 700, 50, 60, 10, 20, false, true, true, false}));

  window.minimized = true;
  // A minimized window's move to -32000,-32000 is not recorded.
  event(moved(-32000, -32000));
  EXPECT_EQ(stored().x, 50);
  // Full screen puts the window at the screen's corner; a record that is
  // not maximized comes back at "x" and "y", which must stay the normal place.
  window.minimized = false;
  window.fullscreen = true;
  event(moved(0, 0));
  EXPECT_EQ(stored().x, 50);
  EXPECT_EQ(stored().prev_x, 10);
  window.fullscreen = false;

  // Maximizing moves the window: the normal place waits in prev_x/prev_y.
  window.minimized = false;
  window.maximized = true;
  // The move to the maximized place is recorded and the normal place 50,60 moves into prev. The
  // event does not change the record's maximized field.
  event(moved(0, 0));
  EXPECT_EQ(stored(), (saved_window_state{1000, 700, 0, 0, 50, 60, false, true, true, false}));

  // Without the position bit, moves are ignored and x stays 0.
  event(moved(9, 9), all_state_flags & ~2u);  // without the position bit
  EXPECT_EQ(stored().x, 0);
}

TEST_F(WindowState, IgnoresEventsOfALabelWithoutRecord) {
  // None of the three event kinds adds a record or queries the window when the label has none.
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
  // The move and resize that the restore itself causes arrive during the call and are dropped, so
  // the record still equals `saved`.
  ASSERT_TRUE(restore_window_state(store, "main", window, all_state_flags));
  EXPECT_EQ(stored(), saved);

  window.while_moving = nullptr;
  // After the restore, moves are recorded again: 10,20 moves into prev and 70,80 becomes the
  // current place.
  event(moved(70, 80));
  EXPECT_EQ(stored().prev_x, 10);
  EXPECT_EQ(stored().x, 70);
}

TEST_F(WindowState, SkipsMovesWhileAnotherThreadRestores) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  std::thread restorer([&] {
    // While another thread holds store.restoring, a move is skipped rather than waiting for the
    // lock. The mover is joined with the lock still held, so a wait there would never end.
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
  // A close request refreshes the record from the window: the current size and position, and
  // visible false. prev_x,prev_y stay 0,0.
  event(close);
  EXPECT_EQ(stored(), (saved_window_state{1200, 800, 400, 300, 0, 0, false, false, true, false}));
}

TEST_F(WindowState, OtherEventsDoNothing) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  // These kinds make no window calls at all.
  for (auto type :
       {window_event::kind::destroyed, window_event::kind::focused, window_event::kind::unfocused,
        window_event::kind::scale_factor_changed, window_event::kind::theme_changed}) {
    window_event other;
    other.type = type;
    event(other);
  }
  EXPECT_TRUE(window.calls.empty());
}

// --- a window system that answers later ----------------------------------

using namespace std::chrono_literals;
using platform::geometry_reports;
using platform::window_geometry;
using platform::window_modes;

// What the window system sends after a request has returned, one event at a
// time: a configure report, a new state, or the map.
struct x_event {
  // The helpers below set just one of configure, state or map per event. If several were set, play
  // applies map, then state, then configure.
  std::optional<window_geometry> configure;
  std::optional<window_modes> state;
  bool map = false;
  // The wait before this event, measured from the event before it.
  std::chrono::milliseconds after{1};  // since the event before
};
x_event configure(window_geometry geometry, std::chrono::milliseconds after = 1ms) {
  return {geometry, std::nullopt, false, after};
}
// A new state arrives 1 ms after the event before it.
x_event state(window_modes modes) { return {std::nullopt, modes, false, 1ms}; }
// A map event, sent 1 ms after the event before it.
const x_event mapped{std::nullopt, std::nullopt, true, 1ms};
constexpr window_modes normal{};
constexpr window_modes maximized{true, false, false};
constexpr window_modes minimized{false, false, true};

// A window wired like the GTK backend: the requests are noted with the
// layer's rule and answered by the queries at once; the window system's
// events come only when the test plays them, after the restore has returned,
// and the held report reaches the facility's handlers when it is due.
class late_window : public window_state_target {
 public:
  // reports_ starts from the geometry the window was created with, as if the window system had
  // reported it.
  late_window(window_state_store& store, window_geometry created)
      : store_(store), reports_(created), geometry_(created) {}

  // Time moves forward by each event's delay, and due reports are delivered on the way. The final
  // second lets any report still held fall due before play returns.
  void play(const std::vector<x_event>& events) {
    for (const x_event& event : events) {
      pass(event.after);
      if (event.map) reports_.mapped(true, now_);
      // A reported state replaces both the reported modes and the modes the queries answer,
      // overriding what earlier requests had set.
      if (event.state) modes_ = answered_modes_ = *event.state;
      if (event.configure) {
        // The queries see a configured geometry at once. reports_ may hold the report and deliver
        // it later or not at all.
        geometry_ = *event.configure;
        reports_.report(*event.configure, now_);
      }
    }
    pass(1s);
  }

  // The queries answer at once from the latest geometry, including requests the window system has
  // not yet confirmed.
  result<physical_size> inner_size() override { return geometry_.size; }
  result<physical_position> outer_position() override { return geometry_.position; }
  result<bool> is_maximized() override { return answered_modes_.maximized; }
  result<bool> is_minimized() override { return answered_modes_.minimized; }
  result<bool> is_visible() override { return true; }
  result<bool> is_decorated() override { return true; }
  result<bool> is_fullscreen() override { return answered_modes_.fullscreen; }
  result<std::vector<monitor>> monitors() override {
    return std::vector<monitor>{{{0, 0}, {1600, 1000}, 1.0}};
  }

  status set_decorations(bool) override { return {}; }
  status set_outer_position(physical_position at) override {
    // The request is noted with its time before the answer changes, so reports_ can tell later
    // reports that answer it apart from changes the user makes.
    reports_.request_position(at, now_);
    geometry_.position = at;
    return {};
  }
  status set_inner_size(physical_size size) override {
    reports_.request_size(size, now_);
    geometry_.size = size;
    return {};
  }
  status maximize() override {
    // A maximize is noted only when the window system does not already report the window as
    // maximized. The query answer changes either way.
    if (!modes_.maximized) reports_.request_mode(platform::requested_mode::maximized, now_);
    answered_modes_.maximized = true;
    return {};
  }
  status set_fullscreen(bool on) override {
    // As with maximize, the request is noted only when it changes the reported full-screen state.
    if (modes_.fullscreen != on)
      reports_.request_mode(
          on ? platform::requested_mode::fullscreen : platform::requested_mode::not_fullscreen,
          now_);
    answered_modes_.fullscreen = on;
    return {};
  }
  status show() override { return {}; }
  status focus() override { return {}; }

 private:
  // Time passes; a held report that falls due meanwhile is judged then.
  void pass(geometry_reports::clock::duration span) {
    const auto until = now_ + span;
    // Reports are settled one at a time in due order, and only those due within this span. now_
    // jumps to each due time first, so settle judges the report at that time.
    while (reports_.due() && *reports_.due() <= until) {
      now_ = *reports_.due();
      // settle gets the modes the window system reported, not the modes the queries answer.
      const platform::geometry_changes changes = reports_.settle(modes_, now_);
      // A settled report can produce a resize, a move or both, and the resize is delivered first.
      if (changes.resized) deliver(window_event::kind::resized, *changes.resized, {});
      if (changes.moved) deliver(window_event::kind::moved, {}, *changes.moved);
    }
    now_ = until;
  }
  void deliver(window_event::kind type, physical_size size, physical_position position) {
    window_event event;
    event.type = type;
    event.size = size;
    event.position = position;
    // Events go through the same entry point as in the fake-window tests, under the label "main"
    // with every part flagged.
    window_state_on_event(store_, "main", *this, event, all_state_flags);
  }

  window_state_store& store_;
  geometry_reports reports_;
  geometry_reports::clock::time_point now_ = geometry_reports::clock::now();
  window_geometry geometry_;
  window_modes modes_;           // as the window system reported it
  window_modes answered_modes_;  // what the queries answer: requests included
};

class LateWindowSystem : public WindowState {
 protected:
  // The refresh that the save at exit makes.
  saved_window_state at_exit() {
    // A copy is refreshed, as the save at exit would do, without changing the stored record.
    saved_window_state record = stored();
    EXPECT_TRUE(update_window_state(late, record, all_state_flags));
    return record;
  }

  // Size 1200x800 at 195,72, the geometry the window is created with before any restore.
  static constexpr window_geometry centred{{1200, 800}, {195, 72}};
  static constexpr window_geometry maximized_geometry{{1600, 955}, {-5, -5}};
  // Built after the base class's store, which it keeps a reference to.
  late_window late{store, centred};
};

TEST_F(LateWindowSystem, ARunWithoutUserActionKeepsTheRecordItRead) {
  const saved_window_state normal_record{1000, 700, 100, 80, 11, 22, false, true, true, false};
  const saved_window_state maximized_record{1000, 700, -5, -5, 100, 80, true, true, true, false};
  // Each record gets a fresh store and window, so the two runs share no held reports.
  for (const saved_window_state& saved : {normal_record, maximized_record}) {
    window_state_store fresh;
    late_window window(fresh, centred);
    fresh.cache.records["main"] = saved;
    window_state_on_created(fresh, "main", window, all_state_flags);
    if (!saved.maximized) {
      // A stale report of the created geometry, then the map at the saved one.
      window.play({configure(centred), mapped, configure({{1000, 700}, {100, 80}}),
                   configure({{1000, 700}, {100, 80}}, 80ms)});
    } else {
      // Mapped at the normal geometry; the maximize the window asked for
      // reports its state first, then a half-done frame, then the size.
      window.play({configure({{1000, 700}, {100, 80}}), mapped, state(maximized),
                   configure({{1000, 700}, {-5, -5}}), configure(maximized_geometry)});
    }
    saved_window_state record = fresh.cache.records.at("main");
    ASSERT_TRUE(update_window_state(window, record, all_state_flags));
    // The stale created geometry, the half-done frame and the maximized size never reach the
    // record, so the refresh at exit matches what was read.
    EXPECT_EQ(record, saved) << (saved.maximized ? "maximized" : "normal");
  }
}

TEST_F(LateWindowSystem, AFirstRunKeepsPrevAtZero) {
  window_state_on_created(store, "main", late, all_state_flags);
  // No record, so creation captures the centred geometry. The later reports repeat it, so no move
  // shifts anything into prev.
  late.play({mapped, configure(centred), configure(centred, 30ms)});
  EXPECT_EQ(at_exit(), (saved_window_state{1200, 800, 195, 72, 0, 0, false, true, true, false}));
}

// icewm maximizes for the user with the new size first and the state just
// after it: the size is not the normal one, the move is recorded.
TEST_F(LateWindowSystem, AUserMaximizeKeepsTheNormalSizeAndPlace) {
  window_state_on_created(store, "main", late, all_state_flags);
  // The user resizes to 1000x700 and moves to 120,90. Then the maximized geometry arrives before
  // the maximized state.
  late.play({mapped, configure(centred), configure({{1000, 700}, {195, 72}}, 200ms),
             configure({{1000, 700}, {120, 90}}, 200ms), configure(maximized_geometry, 500ms),
             state(maximized)});
  // The maximized size is not taken as the normal one, but the move to -5,-5 is recorded, so
  // 120,90 becomes prev.
  EXPECT_EQ(at_exit(), (saved_window_state{1000, 700, -5, -5, 120, 90, true, true, true, false}));

  // Un-maximized: geometry first, the state after it.
  late.play({configure({{1000, 700}, {120, 90}}, 500ms), state(normal)});
  // The return to 120,90 is a recorded move, so the maximized place -5,-5 becomes prev and
  // maximized becomes false.
  EXPECT_EQ(at_exit(), (saved_window_state{1000, 700, 120, 90, -5, -5, false, true, true, false}));
}

TEST_F(LateWindowSystem, UserChangesBetweenTheRestoresAnswersAreRecorded) {
  store_record({1000, 700, 100, 80, 11, 22, false, true, true, false});
  window_state_on_created(store, "main", late, all_state_flags);
  late.play({mapped, configure({{1200, 800}, {100, 80}}),  // the move is answered first
             configure({{1200, 800}, {140, 90}}, 100ms),   // the user drags it
             configure({{1000, 700}, {140, 90}}, 100ms),   // the late answer to the resize
             configure({{900, 650}, {140, 90}}, 100ms)});  // the user resizes it
  // The restore's own move to 100,80 is not counted as a change. The user's drag to 140,90 is, and
  // it moves 100,80 into prev. The late resize answer is then replaced by the user's 900x650.
  EXPECT_EQ(stored(), (saved_window_state{900, 650, 140, 90, 100, 80, false, true, true, false}));
}

TEST_F(LateWindowSystem, AMaximizedRecordUnmaximizesToItsNormalGeometry) {
  store_record({1000, 700, -5, -5, 100, 80, true, true, true, false});
  window_state_on_created(store, "main", late, all_state_flags);
  late.play({configure({{1000, 700}, {100, 80}}), mapped, state(maximized),
             configure(maximized_geometry)});
  late.play({configure({{1000, 700}, {100, 80}}, 500ms), state(normal)});
  // The restore placed the window at prev 100,80 before maximizing, so un-maximizing comes back
  // there. At exit the record is normal at 100,80, with -5,-5 as prev.
  EXPECT_EQ(at_exit(), (saved_window_state{1000, 700, 100, 80, -5, -5, false, true, true, false}));
}

TEST_F(LateWindowSystem, AMinimizedQuitKeepsTheNormalGeometry) {
  store_record({1000, 700, 100, 80, 11, 22, false, true, true, false});
  window_state_on_created(store, "main", late, all_state_flags);
  late.play(
      {mapped, configure({{1000, 700}, {100, 80}}), configure({{1000, 700}, {300, 200}}, 200ms)});
  // Only the state changes, so the refresh sees a minimized window and keeps the last normal
  // geometry, 300,200 with prev 100,80.
  late.play({state(minimized)});
  EXPECT_EQ(at_exit(),
            (saved_window_state{1000, 700, 300, 200, 100, 80, false, true, true, false}));
}

// --- refresh --------------------------------------------------------------

TEST_F(WindowState, RefreshAsksInItsOrder) {
  saved_window_state record;
  ASSERT_TRUE(update_window_state(window, record, all_state_flags));
  // Modes are asked first, so the refresh can decide whether the size and position are the normal
  // ones before asking for them. prev_x,prev_y are never asked.
  EXPECT_EQ(window.calls, (calls{"is_maximized", "is_minimized", "is_fullscreen", "is_decorated",
                                 "is_visible", "inner_size", "outer_position"}));
  EXPECT_EQ(record, (saved_window_state{1200, 800, 360, 140, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, RefreshOfAMaximizedMinimizedOrFullScreenWindowKeepsItsNormalGeometry) {
  struct window_case {
    bool maximized, minimized, fullscreen;
  };
  for (const auto [maximized, minimized, fullscreen] :
       {window_case{true, false, true}, window_case{false, true, true},
        window_case{false, false, true}}) {
    fake_window w;
    w.maximized = maximized;
    w.minimized = minimized;
    w.fullscreen = fullscreen;
    w.decorated = false;
    saved_window_state record{1000, 700, 10, 20, 3, 4, false, true, true, false};
    ASSERT_TRUE(update_window_state(w, record, all_state_flags));
    // Size and position stay 1000x700 at 10,20 in every case. maximized, decorated and full screen
    // come from the window, visible stays true, and being minimized is not stored.
    EXPECT_EQ(record, (saved_window_state{1000, 700, 10, 20, 3, 4, maximized, true, false, true}));
  }
  // Asked for the size even when the flags leave full screen out.
  window.fullscreen = true;
  saved_window_state record{1000, 700, 10, 20, 3, 4, false, true, true, false};
  // With only the size bit set, the three mode queries still run. Because the window is full
  // screen, the size is neither asked nor stored.
  ASSERT_TRUE(update_window_state(window, record, 1));
  EXPECT_EQ(window.calls, (calls{"is_maximized", "is_minimized", "is_fullscreen"}));
  EXPECT_EQ(record, (saved_window_state{1000, 700, 10, 20, 3, 4, false, true, true, false}));
}

TEST_F(WindowState, RefreshKeepsASizeWithAZeroDimension) {
  window.size = {0, 500};
  saved_window_state record{1000, 700, 10, 20, 3, 4, false, true, true, false};
  ASSERT_TRUE(update_window_state(window, record, all_state_flags));
  // A size with a zero dimension is dropped whole, so neither width nor height changes.
  EXPECT_EQ(record.width, 1000u);
  EXPECT_EQ(record.height, 700u);
  // The position is still taken: x becomes 360 directly, and unlike a move event the refresh
  // leaves prev_x at 3.
  EXPECT_EQ(record.x, 360);
  EXPECT_EQ(record.prev_x, 3);
}

TEST_F(WindowState, AFailedRefreshKeepsWhatItSetBefore) {
  window.fullscreen = true;
  window.decorated = false;
  window.failing = "is_visible";
  saved_window_state record{1000, 700, 10, 20, 0, 0, false, true, true, false};
  EXPECT_FALSE(update_window_state(window, record, all_state_flags));
  // Full screen and decorated were asked before the failing is_visible, so the record keeps their
  // new values. Size and position are never reached.
  EXPECT_EQ(record, (saved_window_state{1000, 700, 10, 20, 0, 0, false, true, false, true}));
}

TEST_F(WindowState, RefreshAsksOnlyWhatTheFlagsNeed) {
  saved_window_state record;
  // Bit 8 asks only is_visible, and bit 4 below asks only is_maximized.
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
    // A random suffix gives each run its own folder, and TearDown removes it.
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
  // Reports the stream's state after writing, in the form the save expects from its writer
  // callback.
  static status plain_write(const std::filesystem::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return out ? status{} : fail("write failed");
  }

  std::filesystem::path dir_;
};

TEST_F(WindowStateFiles, LoadGivesAnEmptyCacheForAMissingOrRejectedFileAndLeavesItAlone) {
  // A missing file, a rejected file and a folder all load as an empty map.
  EXPECT_TRUE(load_window_state(dir_ / "absent.json").empty());
  const std::string rejected = "\xEF\xBB\xBF{}";
  write(dir_ / "bom.json", rejected);
  EXPECT_TRUE(load_window_state(dir_ / "bom.json").empty());
  // The rejected file is left on disk byte for byte.
  EXPECT_EQ(read(dir_ / "bom.json"), rejected);
  EXPECT_TRUE(load_window_state(dir_).empty());  // a folder, not a file
}

// What may sit at the geometry path, the normal cases beside the hostile ones.
TEST_F(WindowStateFiles, LoadReadsOnlyASmallRegularFileAndNeverWaits) {
  const window_state_map records{{"main", normal_record(1000, 700, 10, 20)}};
  const std::string valid = write_window_state_file(records);
  const auto padded_to = [&](std::size_t size) {
    // The padding is spaces after the object, which the reader accepts as white space, so only the
    // size decides these cases. The size must be at least valid.size().
    return valid + std::string(size - valid.size(), ' ');
  };
  struct load_case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    bool accepted;
  };
  const load_case cases[] = {
      {"regular file", [&](const auto& at) { write(at, valid); }, true},
      {"link to a regular file",
       [&](const auto& at) {
         write(dir_ / "real.json", valid);
         // A relative link target resolves inside dir_, beside the link.
         std::filesystem::create_symlink("real.json", at);
       },
       true},
      {"exactly the limit",
       [&](const auto& at) { write(at, padded_to(max_window_state_file_bytes)); }, true},
      {"a byte over the limit",
       [&](const auto& at) { write(at, padded_to(max_window_state_file_bytes + 1)); }, false},
      {"2 MiB", [&](const auto& at) { write(at, padded_to(2u << 20)); }, false},
      {"FIFO without a writer", [](const auto& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       false},
      {"folder", [](const auto& at) { std::filesystem::create_directory(at); }, false},
      {"link to /dev/zero",
       [](const auto& at) { std::filesystem::create_symlink("/dev/zero", at); }, false},
      {"NUL and garbage after the object",
       [&](const auto& at) { write(at, valid + std::string("\0garbage", 8)); }, false},
      {"text after the object", [&](const auto& at) { write(at, valid + "\n}"); }, false},
  };
  for (const load_case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::filesystem::path file = dir_ / ".window-state.json";
    std::filesystem::remove_all(file);
    // The link target from an earlier case is removed too, so each case starts from an empty path.
    std::filesystem::remove_all(dir_ / "real.json");
    test.make(file);

    // The load runs on its own thread, so a load that blocks on a FIFO or device cannot hang the
    // whole test.
    auto loading = std::async(std::launch::async, [&] { return load_window_state(file); });
    if (loading.wait_for(5s) != std::future_status::ready) {
      // A reader stuck in open() on the FIFO is freed by a writer; one that
      // keeps reading a device never ends, and the test cannot wait for it.
      close(open(file.c_str(), O_WRONLY | O_NONBLOCK));
      if (loading.wait_for(2s) != std::future_status::ready) {
        std::fprintf(stderr, "the load of a %s never ended\n", test.name);
        // The future from std::async waits for its thread when destroyed, so a load that never
        // ends would hang here. Aborting ends the run instead.
        std::abort();
      }
      ADD_FAILURE() << "the load waited on the path";
      continue;
    }
    EXPECT_EQ(loading.get(), test.accepted ? records : window_state_map{});
  }
}

TEST_F(WindowStateFiles, SaveRefreshesOpenWindowsAndWritesOtherLabelsUnchanged) {
  const saved_window_state other{640, 480, -1920, 0, 7, 8, true, false, false, true};
  store.cache.records = {{"main", {1000, 700, 10, 20, 0, 0, false, true, true, false}},
                         {"other", other}};
  fake_window other_window;  // open under a label without a record: not added
  const std::filesystem::path file = dir_ / "a" / "b" / ".window-state.json";

  // "third" has an open window but no record, and the fake has no record either. The save must
  // neither query it nor add it.
  ASSERT_TRUE(save_window_state(store, {{"main", window}, {"third", other_window}}, file,
                                all_state_flags, plain_write));

  const auto written = read_window_state_file(read(file));
  ASSERT_TRUE(written);
  // Only "main" is refreshed from its window; "other" has no open window and is written as it was.
  EXPECT_EQ(*written, (window_state_map{
                          {"main", {1200, 800, 360, 140, 0, 0, false, true, true, false}},
                          {"other", other},
                      }));
  // The file holds exactly the writer's text, and the missing folders a and b were created on the
  // way.
  EXPECT_EQ(read(file), write_window_state_file(*written));
  EXPECT_TRUE(other_window.calls.empty());
}

TEST_F(WindowStateFiles, SaveNeverWritesASizeThatNoMonitorCanShow) {
  // Maximized at exit: the refresh keeps the size that the file brought in.
  window.maximized = true;
  window.screens = panelled_screens;
  const saved_window_state closed = normal_record(100000, 100000, 0, 0);
  store.cache.records = {{"main", normal_record(100000, 100000, 0, 0)}, {"closed", closed}};
  const std::filesystem::path file = dir_ / ".window-state.json";

  ASSERT_TRUE(save_window_state(store, {{"main", window}}, file, all_state_flags, plain_write));

  const auto written = read_window_state_file(read(file));
  ASSERT_TRUE(written);
  // The refresh keeps the record's 100000x100000 because the window is maximized. The save then
  // bounds it by the left work area, because 0,0 lies on that monitor.
  EXPECT_EQ(written->at("main").width, 1600u);
  EXPECT_EQ(written->at("main").height, 974u);
  EXPECT_TRUE(written->at("main").maximized);
  // Only records with an open window are bounded.
  EXPECT_EQ(written->at("closed"), closed);  // no window of its own: written unchanged
}

TEST_F(WindowStateFiles, AFailedRefreshWritesNothing) {
  store_record({1000, 700, 10, 20, 0, 0, false, true, true, false});
  window.failing = "inner_size";
  bool wrote = false;
  // The refresh fails before any writing, so the writer callback is never called and the save
  // returns the error.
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
  // The writer's error comes back with its message unchanged.
  EXPECT_EQ(done.error().message, "disk full");

  write(dir_ / "plain", "x");  // a file where the folder should be
  // A plain file where a folder is needed makes the save fail before the writer can open the file.
  EXPECT_FALSE(
      save_window_state(store, {}, dir_ / "plain" / "f.json", all_state_flags, plain_write));
}

}  // namespace
}  // namespace vandrel::shell
