// The report that a fail-fast end leaves on standard error, the same on every
// system: the thread's name, the source location and the message. The
// backends' fatal_error() writes it, then ends the process its own way.
#pragma once

#include <source_location>
#include <string_view>

namespace vandrel::platform {

// Writes the report to standard error and flushes it.
void write_fatal_report(std::string_view message, std::source_location where);

}  // namespace vandrel::platform
