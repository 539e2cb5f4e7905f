/*
 * Keeps each window's saved state, keyed by label, in store.cache.records under store.cache.lock,
 * and moves it between the windows and a file. load_window_state fills a map from the file.
 * window_state_on_created applies a window's record or captures its current state as one, and
 * window_state_on_event follows moves and resizes and refreshes the record on a close request.
 * save_window_state refreshes every open window's record and writes them all. The state_flags of
 * each call choose which properties are touched.
 */
#include "shell/window_state.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "platform/regular_file.h"
#include "platform/window_placement.h"
#include "shell/window_state_file.h"

namespace vandrel::shell {
namespace {

using platform::monitor;
using platform::physical_position;

// Half-open: the left and top edges belong to the monitor, the right and bottom do not. For a
// monitor at (0,0) sized 1920x1080, x=1919 is inside and x=1920 is not; 64 bits keep left plus
// width from overflowing.
bool contains(const monitor& screen, std::int64_t x, std::int64_t y) {
  const std::int64_t left = screen.position.x;
  const std::int64_t top = screen.position.y;
  return left <= x && x < left + std::int64_t{screen.size.width} && top <= y &&
         y < top + std::int64_t{screen.size.height};
}

// The first monitor that holds any corner of the rectangle at `at` with the
// record's size.
const monitor* monitor_holding_a_corner(const std::vector<monitor>& monitors, physical_position at,
                                        const saved_window_state& record) {
  // Example: (100,50) with 800x600 gives corners (100,50), (900,50), (100,650) and (900,650).
  // Monitors are tried in list order, so the result is the first listed monitor holding any
  // corner.
  const std::int64_t left = at.x;
  const std::int64_t top = at.y;
  const std::int64_t right = left + std::int64_t{record.width};
  const std::int64_t bottom = top + std::int64_t{record.height};
  const std::array<std::array<std::int64_t, 2>, 4> corners = {
      {{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
  for (const monitor& screen : monitors)
    for (const auto& [x, y] : corners)
      if (contains(screen, x, y)) return &screen;
  return nullptr;
}

// Applies the flagged parts in a fixed order: decorations, position, size, maximize, full screen,
// then show and focus. It stops at the first failure and leaves earlier steps in place. Monitors
// are read only when position or size is flagged.
status apply_record(window_state_target& window, const saved_window_state& record,
                    state_flags flags) {
  if (has_flag(flags, state_flag::decorations))
    if (status done = window.set_decorations(record.decorated); !done) return done;
  const bool position = has_flag(flags, state_flag::position);
  const bool size = has_flag(flags, state_flag::size);
  saved_placement placement;
  if (position || size) {
    auto monitors = window.monitors();
    if (!monitors) return std::unexpected(monitors.error());
    placement = place_saved_window(*monitors, record);
  }
  // The position is set only when a corner landed on a monitor; the size is still applied when it
  // did not.
  if (position && placement.position)
    if (status done = window.set_outer_position(*placement.position); !done) return done;
  if (size)
    if (status done = window.set_inner_size(placement.size); !done) return done;
  // Maximize is only requested, never undone, so a record that is not maximized leaves the
  // window's maximized state as it is.
  if (has_flag(flags, state_flag::maximized) && record.maximized)
    if (status done = window.maximize(); !done) return done;
  if (has_flag(flags, state_flag::fullscreen))
    if (status done = window.set_fullscreen(record.fullscreen); !done) return done;
  if (has_flag(flags, state_flag::visible) && record.visible) {
    if (status done = window.show(); !done) return done;
    if (status done = window.focus(); !done) return done;
  }
  return {};
}

// Fields whose flag is clear keep the default_window_state values, and the first failed query
// fails the whole capture.
result<saved_window_state> capture(window_state_target& window, state_flags flags) {
  saved_window_state record = default_window_state;
  if (has_flag(flags, state_flag::size)) {
    auto size = window.inner_size();
    if (!size) return std::unexpected(size.error());
    record.width = size->width;
    record.height = size->height;
  }
  if (has_flag(flags, state_flag::position)) {
    auto position = window.outer_position();
    if (!position) return std::unexpected(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  // Reads one boolean property through a member-function pointer into its field, but only when its
  // flag is set.
  const auto read_flag = [&](state_flag bit, result<bool> (window_state_target::*query)(),
                             bool& field) -> status {
    if (!has_flag(flags, bit)) return {};
    auto value = (window.*query)();
    if (!value) return std::unexpected(value.error());
    field = *value;
    return {};
  };
  if (status done =
          read_flag(state_flag::maximized, &window_state_target::is_maximized, record.maximized);
      !done)
    return std::unexpected(done.error());
  if (status done =
          read_flag(state_flag::visible, &window_state_target::is_visible, record.visible);
      !done)
    return std::unexpected(done.error());
  if (status done =
          read_flag(state_flag::decorations, &window_state_target::is_decorated, record.decorated);
      !done)
    return std::unexpected(done.error());
  if (status done =
          read_flag(state_flag::fullscreen, &window_state_target::is_fullscreen, record.fullscreen);
      !done)
    return std::unexpected(done.error());
  return record;
}

// The events caused by a restore are not recorded. Two things keep that, one
// per kind of window system:
// - one that answers during the call (Windows) delivers them while the restore
//   runs, that is while `restore_lock` is held; the handlers test the lock and
//   skip them;
// - one that answers later (X) gets its answers after the restore has
//   returned; the window-shell layer takes the answers to requests without an
//   event and delivers the user's changes, with the state that came with them
//   already known (platform/geometry_reports.h), so these handlers see only
//   what the user or the window manager did.
// A full-screen window has the screen's geometry, not its own: like a
// maximized one, its resizes are not the normal size, and its moves are not
// the normal place either, since a record that is not maximized is put back at
// "x" and "y".
void on_resized(window_state_store& store, std::string_view label, window_state_target& window,
                platform::physical_size size) {
  // Never waits: when store.restoring is held the resize is skipped. The cache lock comes second,
  // the same order restore_window_state takes them in.
  std::unique_lock restoring(store.restoring, std::try_to_lock);
  if (!restoring.owns_lock()) return;
  std::lock_guard cache(store.cache.lock);
  const auto found = store.cache.records.find(label);
  if (found == store.cache.records.end()) return;
  // A failed query counts as no, so it does not stop the size from being recorded.
  const bool maximized = window.is_maximized().value_or(false);
  const bool minimized = window.is_minimized().value_or(false);
  if (maximized || minimized || window.is_fullscreen().value_or(false)) return;
  found->second.width = size.width;
  found->second.height = size.height;
}

void on_moved(window_state_store& store, std::string_view label, window_state_target& window,
              physical_position position) {
  std::unique_lock restoring(store.restoring, std::try_to_lock);
  if (!restoring.owns_lock()) return;
  std::lock_guard cache(store.cache.lock);
  const auto found = store.cache.records.find(label);
  if (found == store.cache.records.end()) return;
  // A minimized window sits wherever the system parks it; a maximized one
  // is recorded, its normal place then waits in prev_x and prev_y.
  if (window.is_minimized().value_or(false) || window.is_fullscreen().value_or(false)) return;
  saved_window_state& record = found->second;
  // The old place moves into prev_x and prev_y, which place_saved_window uses for a maximized
  // record. Example: a move to (0,0) from (200,100) leaves x,y at 0,0 and prev at 200,100.
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

}  // namespace

// A maximized record is placed at prev_x and prev_y, any other at x and y. The position is kept
// only when a corner lands on a monitor. The size is capped by that monitor's work area, or the
// primary's, and a capped axis moves to the area's origin. Example: 2500x900 at (100,50) on a
// 1920x1040 area at (0,0) gives 1920x900 at (0,50).
saved_placement place_saved_window(const std::vector<monitor>& monitors,
                                   const saved_window_state& record) {
  const physical_position at = record.maximized ? physical_position{record.prev_x, record.prev_y}
                                                : physical_position{record.x, record.y};
  saved_placement placement;
  placement.size = {record.width, record.height};
  const monitor* landing = monitor_holding_a_corner(monitors, at, record);
  if (landing != nullptr) placement.position = at;
  const monitor* bounding = landing != nullptr ? landing : platform::primary_monitor_of(monitors);
  if (bounding == nullptr) return placement;

  const platform::physical_area area = platform::work_area_of(*bounding);
  // A work area of zero width or height bounds nothing on that axis.
  if (area.size.width > 0 && placement.size.width > area.size.width) {
    placement.size.width = area.size.width;
    if (placement.position) placement.position->x = area.origin.x;
  }
  if (area.size.height > 0 && placement.size.height > area.size.height) {
    placement.size.height = area.size.height;
    if (placement.position) placement.position->y = area.origin.y;
  }
  return placement;
}

// Any read or parse failure gives an empty map, so each window then starts from its captured
// state.
window_state_map load_window_state(const std::filesystem::path& file) {
  auto text = platform::read_regular_file(file, max_window_state_file_bytes);
  if (!text) return {};
  return read_window_state_file(*text).value_or(window_state_map{});
}

// store.restoring stays held for the whole apply or capture. A record equal to
// default_window_state counts as nothing saved, so that label, like an unknown one, is captured
// rather than applied.
status restore_window_state(window_state_store& store, std::string_view label,
                            window_state_target& window, state_flags flags) {
  std::lock_guard restoring(store.restoring);
  std::lock_guard cache(store.cache.lock);
  const auto found = store.cache.records.find(label);
  if (found != store.cache.records.end() && found->second != default_window_state)
    return apply_record(window, found->second, flags);

  auto captured = capture(window, flags);
  if (!captured) return std::unexpected(captured.error());
  store.cache.records.insert_or_assign(std::string(label), *captured);
  // The window is shown and focused whenever the visible flag is set, even when it was captured as
  // hidden.
  if (has_flag(flags, state_flag::visible)) {
    if (status done = window.show(); !done) return done;
    if (status done = window.focus(); !done) return done;
  }
  return {};
}

void window_state_on_created(window_state_store& store, std::string_view label,
                             window_state_target& window, state_flags flags) {
  (void)restore_window_state(store, label, window, flags);
  // Whatever the restore returned, the label now has a record, a default one at worst, so the move
  // and resize handlers track it.
  std::lock_guard cache(store.cache.lock);
  if (!store.cache.records.contains(label))
    store.cache.records.emplace(std::string(label), default_window_state);
}

void window_state_on_event(window_state_store& store, std::string_view label,
                           window_state_target& window, const platform::window_event& event,
                           state_flags flags) {
  using kind = platform::window_event::kind;
  switch (event.type) {
    case kind::resized:
      if (has_flag(flags, state_flag::size)) on_resized(store, label, window, event.size);
      break;
    case kind::moved:
      if (has_flag(flags, state_flag::position)) on_moved(store, label, window, event.position);
      break;
    // The refresh error is dropped.
    case kind::close_requested: {
      std::lock_guard cache(store.cache.lock);
      if (auto found = store.cache.records.find(label); found != store.cache.records.end())
        (void)update_window_state(window, found->second, flags);
      break;
    }
    default:
      break;
  }
}

// Maximized, minimized and full-screen states are read whenever size or position is flagged, even
// with their own flags clear, since they decide whether the geometry is normal. A failed query
// returns its error, and fields already read stay written.
status update_window_state(window_state_target& window, saved_window_state& record,
                           state_flags flags) {
  const bool size = has_flag(flags, state_flag::size);
  const bool position = has_flag(flags, state_flag::position);
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  if (size || position || has_flag(flags, state_flag::maximized)) {
    auto value = window.is_maximized();
    if (!value) return std::unexpected(value.error());
    maximized = *value;
  }
  if (size || position) {
    auto value = window.is_minimized();
    if (!value) return std::unexpected(value.error());
    minimized = *value;
  }
  if (has_flag(flags, state_flag::maximized)) record.maximized = maximized;
  // Full screen is asked for the size and position too: neither is the
  // normal window's then.
  if (size || position || has_flag(flags, state_flag::fullscreen)) {
    auto value = window.is_fullscreen();
    if (!value) return std::unexpected(value.error());
    fullscreen = *value;
    if (has_flag(flags, state_flag::fullscreen)) record.fullscreen = fullscreen;
  }
  if (has_flag(flags, state_flag::decorations)) {
    auto value = window.is_decorated();
    if (!value) return std::unexpected(value.error());
    record.decorated = *value;
  }
  if (has_flag(flags, state_flag::visible)) {
    auto value = window.is_visible();
    if (!value) return std::unexpected(value.error());
    record.visible = *value;
  }
  // In any of these states the stored size and position are kept. A state that was not asked stays
  // false, so it never triggers this return.
  if (maximized || minimized || fullscreen) return {};
  if (size) {
    auto value = window.inner_size();
    if (!value) return std::unexpected(value.error());
    // A zero width or height is not stored, so the record keeps its last real size.
    if (value->width > 0 && value->height > 0) {
      record.width = value->width;
      record.height = value->height;
    }
  }
  if (position) {
    auto value = window.outer_position();
    if (!value) return std::unexpected(value.error());
    record.x = value->x;
    record.y = value->y;
  }
  return {};
}

// The cache lock is held for the whole refresh. Records with no open window are written unchanged,
// and an update error ends the save before the file is touched.
status save_window_state(window_state_store& store, const open_windows& windows,
                         const std::filesystem::path& file, state_flags flags,
                         const file_writer& write) {
  std::lock_guard cache(store.cache.lock);
  for (auto& [label, record] : store.cache.records) {
    const auto open = windows.find(label);
    if (open == windows.end()) continue;
    window_state_target& window = open->second.get();
    if (status done = update_window_state(window, record, flags); !done) return done;
    // A maximized or minimized window's record keeps the size it had, which
    // may still be the file's own.
    if (has_flag(flags, state_flag::size))
      if (auto monitors = window.monitors()) {
        // The same capping as a restore. When the monitors cannot be read, the size is left
        // uncapped.
        const platform::physical_size bounded = place_saved_window(*monitors, record).size;
        record.width = bounded.width;
        record.height = bounded.height;
      }
  }

  // A bare file name has an empty parent and needs no folder; create_directories also succeeds
  // when the folder already exists.
  if (const auto folder = file.parent_path(); !folder.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) return fail("cannot create " + folder.string() + ": " + failure.message());
  }
  return write(file, write_window_state_file(store.cache.records));
}

}  // namespace vandrel::shell
