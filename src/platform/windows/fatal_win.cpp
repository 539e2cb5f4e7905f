// Fail-fast termination on Windows: the report goes to standard error, then
// the process ends through __fastfail, status 0xC0000409 with no exception
// handler, exit hook or debugger prompt run. Where the processor instruction
// is not honoured (Wine takes it as an ordinary exception), RaiseFailFastException
// and finally abort follow.
#include <windows.h>

#include <cstdlib>

#include "platform/fatal.h"
#include "platform/fatal_report.h"

namespace vandrel::platform {
namespace {

// __fastfail as the compiler intrinsic emits it: int 0x29 with the code in
// ECX. GCC's headers do not offer the intrinsic.
[[gnu::always_inline]] inline void fast_fail(unsigned code) {
  __asm__ volatile("int $0x29" : : "c"(code) : "memory");
}

}  // namespace

void fatal_error(std::string_view message, std::source_location where) {
  write_fatal_report(message, where);
  fast_fail(FAST_FAIL_FATAL_APP_EXIT);
  RaiseFailFastException(nullptr, nullptr, 0);
  std::abort();
}

}  // namespace vandrel::platform
