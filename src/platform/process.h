// Facts of the running process: its command line and working directory.
//
// Both are UTF-8 text by contract: a backend whose system keeps them in
// another form (UTF-16 on Windows) converts them here. Where the system keeps
// bytes (Unix), they are passed on as they are: UTF-8 by convention, but not
// always valid, so readers above the layer must accept invalid sequences.
#pragma once

#include <string>
#include <vector>

namespace vandrel::platform {

// The command-line arguments, the program path first. Empty when unreadable.
std::vector<std::string> process_arguments();

// The current working directory; empty when it cannot be read.
std::string current_directory();

}  // namespace vandrel::platform
