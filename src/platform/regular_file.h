// Reading a small file at a path that anyone with access to the folder may
// have replaced by something else: the path is opened without waiting (a FIFO
// or a device never stalls the caller), only a regular file is read, and never
// more than a given number of bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace vandrel::platform {

// The whole file. Fails when the path cannot be opened, is not a regular file
// once opened (a symbolic link counts as its target), or holds more than
// `max_bytes`.
result<std::string> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace vandrel::platform
