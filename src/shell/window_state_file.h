// The window-state file's text: the writer's exact layout and the strict
// reader that accepts a file or rejects it as a whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/window_state_record.h"

namespace vandrel::shell {

// Two-space pretty printing, the ten fields in their fixed order, "{}" for an
// empty map, no line break at the end.
std::string write_window_state_file(const window_state_map& records);

// The records of a file, or nothing when any rule is broken: one JSON object
// between optional white space; each value a record as an object with all ten
// keys (others skipped, none twice) or an array of exactly ten values; integers
// within their field's range; booleans for the four flags; no byte-order mark;
// no byte after the closing brace but white space (a NUL byte included); at
// most 128 levels of nesting.
std::optional<window_state_map> read_window_state_file(std::string_view text);

}  // namespace vandrel::shell
