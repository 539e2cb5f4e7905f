// The executable's icon group through the icon calls themselves:
// GetSystemMetrics (SM_CXICON, SM_CYICON), LoadImageW of the group (the system
// picks the best image and scales it), GetIconInfo for its colour and mask
// bitmaps, and GetDIBits at 32 bits per pixel, rows top down. The icon's
// bitmaps are taken at load time and the icon handle destroyed then; each
// bitmap is deleted when its last copy goes.
#include <windows.h>

#include <cstdio>

#include "platform/icon_resource.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {

struct icon_bitmap::impl {
  HBITMAP bitmap = nullptr;
  explicit impl(HBITMAP owned) : bitmap(owned) {}
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;
  ~impl() { DeleteObject(bitmap); }
};

namespace {

bool is_handle(const void* handle) {
  return handle != nullptr && handle != reinterpret_cast<const void*>(static_cast<intptr_t>(-1));
}

std::optional<icon_bitmap> owned_bitmap(HBITMAP bitmap) {
  if (!is_handle(bitmap)) return std::nullopt;
  return icon_bitmap(std::make_shared<const icon_bitmap::impl>(bitmap));
}

}  // namespace

int get_system_metric(system_metric metric) {
  return GetSystemMetrics(metric == system_metric::large_icon_width ? SM_CXICON : SM_CYICON);
}

result<loaded_icon> load_icon_resource(int resource, std::uint32_t width, std::uint32_t height) {
  const HMODULE module = GetModuleHandleW(nullptr);
  if (module == nullptr) return fail(last_error_text());
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return fail("icon size out of range");
  const HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                  static_cast<int>(width), static_cast<int>(height), 0);
  if (!is_handle(image)) return fail(last_error_text());
  const auto icon = static_cast<HICON>(image);
  ICONINFO parts{};
  const bool got = GetIconInfo(icon, &parts) != 0;
  const std::string reason = got ? std::string() : last_error_text();
  DestroyIcon(icon);
  if (!got) return fail(reason);
  icon_info info;
  info.colour = owned_bitmap(parts.hbmColor);
  info.mask = owned_bitmap(parts.hbmMask);
  return loaded_icon(std::move(info));
}

result<icon_info> get_icon_info(const loaded_icon& icon) { return icon.parts(); }

result<std::vector<std::uint8_t>> read_bitmap_pixels(const icon_bitmap& bitmap, std::uint32_t width,
                                                     std::uint32_t height) {
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return fail("bitmap size out of range");
  std::vector<std::uint8_t> pixels(static_cast<std::uint64_t>(width) * height * 4);
  const HDC context = CreateCompatibleDC(nullptr);
  if (context == nullptr) return fail(last_error_text());
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);  // 40
  format.bmiHeader.biWidth = static_cast<LONG>(width);
  format.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows top to bottom
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  SetLastError(ERROR_SUCCESS);
  const int copied =
      GetDIBits(context, bitmap.state().bitmap, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
  const DWORD code = GetLastError();
  DeleteDC(context);
  if (copied == static_cast<int>(height)) return pixels;
  if (code != ERROR_SUCCESS) return fail(system_error_text(code));
  char text[96];
  std::snprintf(text, sizeof text, "GetDIBits copied %d of %u scan lines", copied,
                static_cast<unsigned>(height));
  return fail(text);
}

}  // namespace vandrel::platform
