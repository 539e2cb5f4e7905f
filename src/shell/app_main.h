// The program's entry routine. Runs on the process's main thread, which
// becomes the UI thread, and never returns.
#pragma once

namespace vandrel::shell {

[[noreturn]] void app_main();

}  // namespace vandrel::shell
