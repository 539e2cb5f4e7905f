// The folder of the user's objects for this session on Unix, which the
// single-instance lock and hand-off socket live in (instance_unix.cpp), after
// the XDG rules: $XDG_RUNTIME_DIR when it belongs to the user and nobody else
// may write to it; otherwise the private 0700 folder "vandrel-runtime-<uid>"
// in $TMPDIR (default /tmp), with one line on standard error. A relative or
// empty value is ignored. Private to the Unix backend: other systems have
// objects of their own for the lock and the endpoint.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vandrel::platform {

result<std::filesystem::path> runtime_dir();

}  // namespace vandrel::platform
