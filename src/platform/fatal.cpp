// Fail-fast termination in place of the Windows mechanism (status 0xC0000409):
// the report goes to standard error and the process aborts without running
// exit hooks. Nothing here depends on the operating system.
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/thread.h"

namespace vandrel::platform {

void fatal_error(std::string_view message, std::source_location where) {
  const std::string thread = current_thread_name();
  std::fprintf(stderr, "\nthread '%s' panicked at %s:%u:%u:\n%.*s\n", thread.c_str(),
               where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<unsigned>(where.column()), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vandrel::platform
