// The page-call script (page_call.js), compiled in. Its text holds the
// placeholder @INVOKE_KEY@ where the run's invoke key goes.
#pragma once

#include <string_view>

namespace vandrel::platform {

std::string_view page_call_script();

}  // namespace vandrel::platform
