// Bounded reading of a regular file with CreateFileW: the handle's type is
// checked once it is open (GetFileType must say a disk file and the file
// information must not say a folder or device), so what is read is what was
// checked; a device, a pipe or a console name is refused before any read, and
// the read stops one byte past the limit.
#include <windows.h>

#include "platform/regular_file.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {

result<std::string> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes) {
  const std::string shown = to_utf8(file.native());
  // No pipe or device namespace: a pipe's server could hold the open.
  const std::wstring& native = file.native();
  if (native.starts_with(L"\\\\.\\") || native.starts_with(L"\\\\?\\pipe\\"))
    return fail(shown + " is not a regular file");
  const HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fail("cannot open " + shown + ": " + last_error_text());
  struct closer {
    HANDLE handle;
    ~closer() { CloseHandle(handle); }
  } close_at_end{handle};

  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return fail(shown + " is not a regular file");
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes)
    return fail(shown + " is larger than " + std::to_string(max_bytes) + " bytes");

  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() > max_bytes)
        return fail(shown + " is larger than " + std::to_string(max_bytes) + " bytes");
      text.resize(std::min(text.size() * 2, max_bytes + 1));
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - filled, 1u << 20));
    if (!ReadFile(handle, text.data() + filled, wanted, &got, nullptr))
      return fail("cannot read " + shown + ": " + last_error_text());
    if (got == 0) break;
    filled += got;
  }
  text.resize(filled);
  return text;
}

}  // namespace vandrel::platform
