// The unit tests' window system: there is none. The window shell's portable
// half links against it complete, and a run that would open a window system
// is told that there is none.
#include "platform/native.h"

namespace vandrel::platform {

std::string_view local_origin() { return "test-app://localhost"; }

result<std::unique_ptr<native_app>> open_native_app(const app_handle&) {
  return fail("no window system in the unit tests");
}

}  // namespace vandrel::platform
