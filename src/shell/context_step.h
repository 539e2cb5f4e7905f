// The entry routine's context step: the application context is built on a
// thread of its own with an 8 MiB stack, joined, and taken out of the result slot.
#pragma once

#include "context/app_context.h"

namespace vandrel::shell {

context::app_context build_context_on_own_thread();

}  // namespace vandrel::shell
