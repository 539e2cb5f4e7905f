// The rule that turns a late window system's geometry reports into resized
// and moved events, fed with report orders seen from X and icewm.
#include "platform/geometry_reports.h"

#include <gtest/gtest.h>

namespace vandrel::platform {
namespace {

using namespace std::chrono_literals;
using clock_type = geometry_reports::clock;

constexpr window_geometry created{{1200, 800}, {195, 72}};
constexpr window_modes normal{};
constexpr window_modes maximized{true, false, false};
constexpr window_modes fullscreen{false, true, false};
constexpr window_geometry maximized_geometry{{1600, 955}, {-5, -5}};

geometry_changes moved(std::int32_t x, std::int32_t y) { return {std::nullopt, {{x, y}}}; }
geometry_changes resized(std::uint32_t w, std::uint32_t h) { return {{{w, h}}, std::nullopt}; }
geometry_changes both(window_geometry g) { return {g.size, g.position}; }
const geometry_changes none{};

class GeometryReports : public ::testing::Test {
 protected:
  // One report, judged once it is due, with the modes the window shows then.
  geometry_changes answer(window_geometry geometry, window_modes modes = normal) {
    reports.report(geometry, now);
    now = *reports.due();
    return reports.settle(modes, now);
  }
  void later(clock_type::duration step) { now += step; }

  geometry_reports reports{created};
  clock_type::time_point now = clock_type::now();
};

TEST_F(GeometryReports, TheCreatedGeometryAndRepeatsOfTheLastOneAreNoChange) {
  reports.mapped(true, now);
  EXPECT_EQ(answer(created), none);
  EXPECT_EQ(answer({{1000, 700}, {195, 72}}), resized(1000, 700));
  EXPECT_EQ(answer({{1000, 700}, {195, 72}}), none);  // a synthetic repeat
  EXPECT_EQ(answer({{1000, 700}, {120, 90}}), moved(120, 90));
}

TEST_F(GeometryReports, HoldsAReportUntilTheWindowSystemIsQuietButNotForever) {
  EXPECT_FALSE(reports.due());
  EXPECT_EQ(reports.settle(normal, now), none);  // nothing held

  const auto start = now;
  reports.report({{1000, 700}, {195, 72}}, now);
  EXPECT_EQ(*reports.due(), start + geometry_reports::quiet_time);
  // A drag: a report every 20 ms pushes the judging back, up to the longest hold.
  for (int step = 1; step <= 20; ++step) {
    later(20ms);
    reports.report({{1000u + step, 700}, {195, 72}}, now);
  }
  EXPECT_EQ(*reports.due(), start + geometry_reports::longest_hold);
  // Only the latest of the held reports counts.
  EXPECT_EQ(reports.settle(normal, *reports.due()), resized(1020, 700));
  EXPECT_FALSE(reports.due());
}

// The restore asks before the window is mapped; the window manager maps it
// at the asked geometry, now and then after a report of the old one.
TEST_F(GeometryReports, TheAnswersToRequestsComeWithoutEvents) {
  reports.request_position({100, 80}, now);
  reports.request_size({1000, 700}, now);
  later(5s);  // not mapped yet: the requests are still awaited
  reports.mapped(true, now);
  EXPECT_EQ(answer(created), none);  // stale
  EXPECT_EQ(answer({{1000, 700}, {100, 80}}), none);
  // The user's changes after the answers are delivered, also back to the
  // asked place: the request was answered once.
  EXPECT_EQ(answer({{1000, 700}, {300, 200}}), moved(300, 200));
  EXPECT_EQ(answer({{1000, 700}, {100, 80}}), moved(100, 80));
}

TEST_F(GeometryReports, UserChangesBetweenTheAnswersAreDelivered) {
  reports.mapped(true, now);
  reports.request_position({100, 80}, now);
  reports.request_size({1000, 700}, now);
  EXPECT_EQ(answer({{1200, 800}, {100, 80}}), none);            // the move is answered first
  EXPECT_EQ(answer({{1200, 800}, {140, 90}}), moved(140, 90));  // the user drags
  EXPECT_EQ(answer({{1000, 700}, {140, 90}}), none);            // the late answer to the resize
  EXPECT_EQ(answer({{900, 650}, {140, 90}}), resized(900, 650));
}

TEST_F(GeometryReports, ARequestIsAwaitedOnlyForAWhileOnceTheWindowIsMapped) {
  reports.mapped(true, now);
  reports.request_position({100, 80}, now);  // the window manager ignores it
  later(geometry_reports::answer_time + 1ms);
  EXPECT_EQ(answer({created.size, {100, 80}}), moved(100, 80));

  // Unmapped (hidden in the tray), the window cannot answer: the time starts
  // again when it is mapped.
  reports.mapped(false, now);
  reports.request_size({1000, 700}, now);
  later(geometry_reports::answer_time * 3);
  reports.mapped(true, now);
  later(geometry_reports::answer_time - 100ms);
  EXPECT_EQ(answer({{1000, 700}, {100, 80}}), none);
}

TEST_F(GeometryReports, ARequestForWhatTheWindowIsAlreadyAwaitsNothing) {
  reports.mapped(true, now);
  reports.request_position(created.position, now);
  EXPECT_EQ(answer({created.size, {300, 200}}), moved(300, 200));
  EXPECT_EQ(answer(created), moved(195, 72));
}

// icewm, asked by the window: the state comes first, then a half-done report
// (frame maximized, inner size not yet), then the maximized size.
TEST_F(GeometryReports, ARequestedMaximizeIsAnsweredByTheFirstChangesInThatState) {
  reports.request_position({100, 80}, now);
  reports.request_size({1000, 700}, now);
  reports.mapped(true, now);
  EXPECT_EQ(answer({{1000, 700}, {100, 80}}), none);
  reports.request_mode(requested_mode::maximized, now);
  EXPECT_EQ(answer({{1000, 700}, {-5, -5}}, maximized), none);
  EXPECT_EQ(answer(maximized_geometry, maximized), none);
  // The user un-maximizes: back to the normal geometry, which is a change.
  EXPECT_EQ(answer({{1000, 700}, {100, 80}}, normal), both({{1000, 700}, {100, 80}}));
}

TEST_F(GeometryReports, AMaximizeAnsweredAtOnceDropsTheNormalGeometryAskedBeforeIt) {
  reports.request_position({100, 80}, now);
  reports.request_size({1000, 700}, now);
  reports.request_mode(requested_mode::maximized, now);
  reports.mapped(true, now);
  EXPECT_EQ(answer(maximized_geometry, maximized), none);
  EXPECT_EQ(answer({{1000, 700}, {100, 80}}, normal), both({{1000, 700}, {100, 80}}));
}

// The same changes come as events when nobody asked for them: icewm sends
// the maximized size first and the state just after it, which the held
// report waits for.
TEST_F(GeometryReports, AMaximizeOfTheUserIsDeliveredWithItsState) {
  reports.mapped(true, now);
  reports.report(maximized_geometry, now);
  later(1ms);  // the state arrives; the report is not due yet
  ASSERT_GT(*reports.due(), now);
  now = *reports.due();
  EXPECT_EQ(reports.settle(maximized, now), both(maximized_geometry));
}

TEST_F(GeometryReports, AModeRequestIsAnsweredOnlyInThatModeAndOnlyForAWhile) {
  reports.mapped(true, now);
  reports.request_mode(requested_mode::fullscreen, now);
  EXPECT_EQ(answer({{1000, 700}, created.position}, normal), resized(1000, 700));
  EXPECT_EQ(answer({{1600, 1000}, {0, 0}}, fullscreen), none);
  reports.request_mode(requested_mode::not_fullscreen, now);
  EXPECT_EQ(answer({{1000, 700}, created.position}, normal), none);

  reports.request_mode(requested_mode::maximized, now);  // refused by the window manager
  later(geometry_reports::answer_time + 1ms);
  EXPECT_EQ(answer(maximized_geometry, maximized), both(maximized_geometry));
}

}  // namespace
}  // namespace vandrel::platform
