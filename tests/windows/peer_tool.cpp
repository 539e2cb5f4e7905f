// A helper of the end-to-end tests under Wine, acting as the other side of
// the shell's single-instance objects and reading what the shell's loader
// reads:
//   peer_tool serve <id> <file>    holds "<id>-sim", serves the hand-off window
//                                  and writes the first message into <file>
//                                  (dwData as 4 bytes little-endian, then the
//                                  payload), then ends
//   peer_tool lock <id>            holds "<id>-sim" only, until it is ended
//   peer_tool send <id> <kind> <hex payload>   sends one message to "<id>-siw";
//                                  prints the answer
//   peer_tool icon <file>          writes the default window icon as loaded at
//                                  start-up: width, height (4 bytes each), RGBA
//   peer_tool version <exe>        prints the version resource's fixed version
//                                  and its texts, one per line
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "context/resource_icon.h"
#include "platform/instance.h"
#include "platform/windows/wide.h"

namespace {

using namespace vandrel;

std::vector<std::string> arguments() {
  int count = 0;
  wchar_t** pieces = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(platform::to_utf8(pieces[i]));
  LocalFree(pieces);
  return out;
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void write_le32(std::ofstream& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int serve(const std::string& id, const std::string& file) {
  platform::lock_attempt lock = platform::create_named_lock(id + "-sim");
  if (lock.state != platform::lock_attempt::outcome::acquired) {
    std::fprintf(stderr, "peer_tool: the lock is not free\n");
    return 2;
  }
  bool received = false;
  auto server = platform::start_handoff_server(
      {id + "-sic", id + "-siw"}, [&](std::uint32_t kind, std::string_view payload) {
        std::ofstream out(std::filesystem::path(platform::to_wide(file)), std::ios::binary);
        write_le32(out, kind);
        out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        received = true;
        PostQuitMessage(0);  // a sent message does not end GetMessageW's wait
        return 1u;
      });
  if (!server) {
    std::fprintf(stderr, "peer_tool: %s\n", server.error().message.c_str());
    return 2;
  }
  std::printf("serving\n");
  std::fflush(stdout);
  MSG message;
  while (!received && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

int hold_lock(const std::string& id) {
  platform::lock_attempt lock = platform::create_named_lock(id + "-sim");
  if (lock.state != platform::lock_attempt::outcome::acquired) return 2;
  std::printf("holding\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

int send(const std::string& id, const std::string& kind, const std::string& hex) {
  auto found = platform::find_handoff_server({id + "-sic", id + "-siw"});
  if (!found) {
    std::printf("not found\n");
    return 3;
  }
  auto answer =
      platform::send_handoff(std::move(*found), static_cast<std::uint32_t>(std::stoul(kind)),
                             from_hex(hex), std::chrono::seconds(10));
  if (!answer) {
    std::printf("failed: %s\n", answer.error().message.c_str());
    return 4;
  }
  std::printf("answer %u\n", *answer);
  return 0;
}

int icon(const std::string& file) {
  auto image = context::load_resource_icon();
  if (!image) return 5;
  std::ofstream out(std::filesystem::path(platform::to_wide(file)), std::ios::binary);
  write_le32(out, image->width);
  write_le32(out, image->height);
  out.write(reinterpret_cast<const char*>(image->pixels.data()),
            static_cast<std::streamsize>(image->pixels.size()));
  return 0;
}

int version(const std::string& exe) {
  const std::wstring path = platform::to_wide(exe);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return 6;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return 6;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return 6;
  std::printf("FileVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
              LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
              LOWORD(fixed->dwFileVersionLS));
  std::printf("ProductVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
              LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
              LOWORD(fixed->dwProductVersionLS));
  struct translation {
    WORD language;
    WORD code_page;
  }* translations = nullptr;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &length) &&
      length >= sizeof(translation)) {
    std::printf("Translation=%04X %04X\n", translations->language, translations->code_page);
    wchar_t block[64];
    for (const wchar_t* name : {L"FileDescription", L"ProductName", L"CompanyName",
                                L"LegalCopyright", L"FileVersion", L"ProductVersion"}) {
      std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                    translations->code_page, name);
      wchar_t* text = nullptr;
      if (VerQueryValueW(data.data(), block, reinterpret_cast<void**>(&text), &length))
        std::printf("%s=%s\n", platform::to_utf8(name).c_str(), platform::to_utf8(text).c_str());
    }
  }
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::string> args = arguments();
  if (args.size() == 4 && args[1] == "serve") return serve(args[2], args[3]);
  if (args.size() == 3 && args[1] == "lock") return hold_lock(args[2]);
  if (args.size() == 5 && args[1] == "send") return send(args[2], args[3], args[4]);
  if (args.size() == 3 && args[1] == "icon") return icon(args[2]);
  if (args.size() == 3 && args[1] == "version") return version(args[2]);
  std::fprintf(stderr, "usage: peer_tool serve|lock|send|icon|version ...\n");
  return 2;
}
