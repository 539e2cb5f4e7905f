// The command line (GetCommandLineW split by CommandLineToArgvW, the rules
// the C runtime follows too) and the current directory
// (GetCurrentDirectoryW), both turned into UTF-8 with U+FFFD for an unpaired
// surrogate.
#include <windows.h>

#include <shellapi.h>

#include "platform/process.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {

std::vector<std::string> process_arguments() {
  int count = 0;
  wchar_t** pieces = CommandLineToArgvW(GetCommandLineW(), &count);
  if (pieces == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(pieces[i]));
  LocalFree(pieces);
  return arguments;
}

std::string current_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  if (length == 0 || length >= needed) return {};
  buffer.resize(length);
  return to_utf8(buffer);
}

}  // namespace vandrel::platform
