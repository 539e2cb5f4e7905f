// Facts of the running process: its command line and working directory.
#pragma once

#include <string>
#include <vector>

namespace vandrel::platform {

// The command-line arguments, the program path first, as the bytes the process
// was started with (not necessarily valid UTF-8). Empty when unreadable.
std::vector<std::string> process_arguments();

// The current working directory, as bytes; empty when it cannot be read.
std::string current_directory();

}  // namespace vandrel::platform
