// What the window-state facility does with a window: apply its saved
// record, keep the record up to date from the window's events, refresh it from
// the window, and load and save the file.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/window.h"
#include "shell/window_state_record.h"
#include "shell/window_state_target.h"

namespace vandrel::shell {

// The records of the file at `file`; empty when it cannot be read or is
// rejected. Only a regular file of at most `max_window_state_file_bytes` is
// read, and opening it never blocks (a FIFO or a device at the path is a
// rejected file). The file is never touched.
inline constexpr std::size_t max_window_state_file_bytes = 1u << 20;
window_state_map load_window_state(const std::filesystem::path& file);

// Where and how large a saved record goes on these monitors. The position is
// the record's ("prev_x", "prev_y" when maximized) when a corner of the saved
// rectangle lies on a monitor, and nothing otherwise: the window stays where
// it is. The size is the saved one, but no larger than the work area of the
// monitor holding that corner, or of the primary monitor when none does; in a
// dimension where it is reduced, the position moves to the work area's edge
// so that the title bar stays on the screen.
struct saved_placement {
  std::optional<platform::physical_position> position;
  platform::physical_size size;
};
saved_placement place_saved_window(const std::vector<platform::monitor>& monitors,
                                   const saved_window_state& record);

// Applies the label's record to the window under both locks, or, with no
// record (or the default one), captures the window into a new record. The
// first failing window call ends it with that error.
status restore_window_state(window_state_store& store, std::string_view label,
                            window_state_target& window, state_flags flags);

// The window-created hook: the restore, whose error is ignored, then the
// default record when the label still has none.
void window_state_on_created(window_state_store& store, std::string_view label,
                             window_state_target& window, state_flags flags);

// Resizes and moves update the record unless a restore is running;
// a close request refreshes it. Other events do nothing.
void window_state_on_event(window_state_store& store, std::string_view label,
                           window_state_target& window, const platform::window_event& event,
                           state_flags flags);

// Refreshes `record` from the window. A failing query ends the refresh;
// the fields set before it stay set.
status update_window_state(window_state_target& window, saved_window_state& record,
                           state_flags flags);

using open_windows =
    std::map<std::string, std::reference_wrapper<window_state_target>, std::less<>>;
using file_writer = std::function<status(const std::filesystem::path& file, std::string_view text)>;

// Refreshes the records of the open windows, creates the file's folder and
// writes the whole cache through `write`. Nothing is written when a refresh
// fails. The size of an open window's record is bounded as a restore would
// bound it, so that a size no monitor can show is never written.
status save_window_state(window_state_store& store, const open_windows& windows,
                         const std::filesystem::path& file, state_flags flags,
                         const file_writer& write);

}  // namespace vandrel::shell
