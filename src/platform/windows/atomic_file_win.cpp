// Atomic file replacement on Windows: the text goes to a temporary file
// "<name>.tmp-<16 hex digits>" in the target's folder, is flushed
// (FlushFileBuffers) and moved over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which on one volume
// is a rename. A symbolic link at the path is written through to the regular
// file it ends at; temporaries of the pattern that an interrupted earlier
// write left behind are removed first.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/random.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

constexpr std::wstring_view temporary_infix = L".tmp-";
constexpr std::size_t suffix_digits = 16;

std::wstring random_suffix() {
  std::uint64_t bits = 0;
  if (const result<std::string> drawn = random_bytes(sizeof bits))
    std::memcpy(&bits, drawn->data(), sizeof bits);
  else
    bits = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64();
  wchar_t text[suffix_digits + 1];
  std::swprintf(text, suffix_digits + 1, L"%016llx", static_cast<unsigned long long>(bits));
  return text;
}

bool is_leftover_of(const std::wstring& entry, const std::wstring& name) {
  if (!entry.starts_with(name + std::wstring(temporary_infix))) return false;
  const std::wstring_view suffix =
      std::wstring_view(entry).substr(name.size() + temporary_infix.size());
  return suffix.size() == suffix_digits &&
         suffix.find_first_not_of(L"0123456789abcdef") == std::wstring_view::npos;
}

void remove_leftovers(const std::filesystem::path& target) {
  std::error_code ignored;
  const std::wstring name = target.filename().native();
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (is_leftover_of(entry.path().filename().native(), name))
      std::filesystem::remove(entry.path(), ignored);
  }
}

// The path a write should replace: through symbolic links to the regular
// file they end at; the path itself otherwise.
std::filesystem::path written_path(const std::filesystem::path& file) {
  std::error_code failed;
  if (!std::filesystem::is_symlink(file, failed)) return file;
  const std::filesystem::path end = std::filesystem::canonical(file, failed);
  if (failed || !std::filesystem::is_regular_file(end, failed)) return file;
  return end;
}

}  // namespace

status write_file_atomically(const std::filesystem::path& file, std::string_view contents) {
  const std::filesystem::path target = written_path(file);
  remove_leftovers(target);
  std::filesystem::path temporary = target;
  temporary += std::wstring(temporary_infix) + random_suffix();

  const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fail("cannot create " + to_utf8(temporary.native()) + ": " + last_error_text());
  std::string problem;
  std::size_t written = 0;
  while (problem.empty() && written < contents.size()) {
    DWORD done = 0;
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(contents.size() - written, 1u << 20));
    if (!WriteFile(handle, contents.data() + written, chunk, &done, nullptr) || done == 0)
      problem = "cannot write " + to_utf8(temporary.native()) + ": " + last_error_text();
    written += done;
  }
  if (problem.empty() && !FlushFileBuffers(handle))
    problem = "cannot flush " + to_utf8(temporary.native()) + ": " + last_error_text();
  CloseHandle(handle);
  if (problem.empty() && !MoveFileExW(temporary.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    problem = "cannot replace " + to_utf8(target.native()) + ": " + last_error_text();
  if (!problem.empty()) {
    DeleteFileW(temporary.c_str());
    return fail(problem);
  }
  return {};
}

}  // namespace vandrel::platform
