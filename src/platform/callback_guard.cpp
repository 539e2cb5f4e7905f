/*
 * Before mark_shell_started, a callback's exception ends the process through fatal_error. After
 * it, one line goes to standard error and the guarded callback returns its fallback.
 */
#include "platform/callback_guard.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/fatal.h"

namespace vandrel::platform {
namespace {

std::atomic<bool> shell_started{false};

}  // namespace

void mark_shell_started() { shell_started = true; }

void report_callback_exception(std::string_view what, std::string_view message) noexcept {
  if (!shell_started)
    fatal_error(std::string(what) + " failed during start-up: " + std::string(message));
  std::fprintf(stderr, "%.*s failed: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

}  // namespace vandrel::platform
