// Replacing a file's contents so that a reader sees either the old file or
// the new one, never a part of either: the text goes to a temporary file in the
// same folder, is flushed to the disk and then renamed over the old file.
//
// What the user set up at the path stays: a symbolic link is written through
// to the regular file it points to (a link to a folder, a device or a FIFO is
// replaced by a regular file instead), and the new file keeps the old one's
// permission bits. A temporary file that an interrupted earlier write left
// beside the file is removed.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace vandrel::platform {

// The folder must exist. On failure the old file is left as it was and the
// temporary file is removed.
status write_file_atomically(const std::filesystem::path& file, std::string_view contents);

}  // namespace vandrel::platform
