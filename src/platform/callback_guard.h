// Window systems and their libraries (GLib and WebKit, a window procedure)
// call the backend through C frames, which an exception must never unwind: it
// would end the process with no word, or leave the library's state
// half-changed. Every callback runs its work through guarded(). Until the
// shell has started (its setup hook has returned) an exception there is the
// fatal report, as any other broken start; afterwards one line goes to standard
// error and the callback gives its fallback, a dropped call or an error answer.
#pragma once

#include <exception>
#include <string_view>
#include <type_traits>

namespace vandrel::platform {

// The UI thread calls this once the setup hook has returned.
void mark_shell_started();

// `what` names the callback, as in "a queued task".
void report_callback_exception(std::string_view what, std::string_view message) noexcept;

template <class Work>
auto guarded(std::string_view what, Work&& work, std::invoke_result_t<Work&> fallback) noexcept
    -> std::invoke_result_t<Work&> {
  try {
    return work();
  } catch (const std::exception& caught) {
    report_callback_exception(what, caught.what());
  } catch (...) {
    report_callback_exception(what, "an exception of unknown type");
  }
  return fallback;
}

template <class Work>
requires std::is_void_v<std::invoke_result_t<Work&>>
void guarded(std::string_view what, Work&& work) noexcept {
  try {
    work();
  } catch (const std::exception& caught) {
    report_callback_exception(what, caught.what());
  } catch (...) {
    report_callback_exception(what, "an exception of unknown type");
  }
}

}  // namespace vandrel::platform
