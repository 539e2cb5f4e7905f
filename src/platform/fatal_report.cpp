/*
 * Writes a blank line, then "thread '<name>' panicked at file:line:column:", then the message,
 * flushed at once so the report is out before the process ends.
 */
#include "platform/fatal_report.h"

#include <cstdio>
#include <string>

#include "platform/thread.h"

namespace vandrel::platform {

void write_fatal_report(std::string_view message, std::source_location where) {
  const std::string thread = current_thread_name();
  std::fprintf(stderr, "\nthread '%s' panicked at %s:%u:%u:\n%.*s\n", thread.c_str(),
               where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<unsigned>(where.column()), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
}

}  // namespace vandrel::platform
