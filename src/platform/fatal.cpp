// Fail-fast termination in place of the Windows mechanism (status 0xC0000409):
// the report goes to standard error and the process aborts without running
// exit hooks. Nothing here depends on the operating system.
#include "platform/fatal.h"

#include <cstdlib>

#include "platform/fatal_report.h"

namespace vandrel::platform {

void fatal_error(std::string_view message, std::source_location where) {
  write_fatal_report(message, where);
  std::abort();
}

}  // namespace vandrel::platform
