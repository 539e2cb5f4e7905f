/*
 * A target with no host never matches; a match asks for exit code 0 and returns false, so the load
 * is stopped.
 */
#include "shell/navigation_guard.h"

namespace vandrel::shell {

bool on_main_navigation(const navigation_guard& guard, const platform::url& target) {
  const auto& host = platform::url_host(target);
  if (target.scheme == QUIT_SCHEME && host && *host == QUIT_HOST) {
    platform::request_exit(guard.app, 0);
    return false;
  }
  return true;
}

}  // namespace vandrel::shell
