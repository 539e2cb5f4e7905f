// Fail-fast termination. Stands in for the Windows fail-fast mechanism: a report
// with the thread's name, the source location and the message goes to standard
// error, then the process aborts at once. No exit event runs, so nothing is saved.
#pragma once

#include <source_location>
#include <string_view>

namespace vandrel::platform {

[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

}  // namespace vandrel::platform
