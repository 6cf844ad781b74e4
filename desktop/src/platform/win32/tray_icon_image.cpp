// An icon from RGBA pixels: a top-down 32-bit section in the BGRA order of the system, with an all-zero mask that
// the alpha channel overrides.
#include "platform/win32/tray_icon_image.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace ambrel::platform::win32_host {
namespace {

// The largest side the system takes for an icon; far beyond any tray's.
constexpr std::uint32_t kMaxSide = 256;

struct ObjectRelease {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectRelease>;

}  // namespace

UniqueIcon icon_of(const host::TrayImage& image) {
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        image.rgba.size() != std::size_t(width) * height * 4) {
        return {};
    }

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = LONG(width);
    header.bV5Height = -LONG(height);  // top-down, as the image's rows are
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const UniqueBitmap colour(
        CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (colour.get() == nullptr || bits == nullptr) return {};
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        out[i + 0] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i + 0];
        out[i + 3] = image.rgba[i + 3];
    }
    GdiFlush();

    // A monochrome mask's rows are padded to 16 bits.
    const std::vector<std::uint8_t> zeros(std::size_t((width + 15) / 16) * 2 * height, 0);
    const UniqueBitmap mask(CreateBitmap(int(width), int(height), 1, 1, zeros.data()));
    if (mask.get() == nullptr) return {};

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    return UniqueIcon(CreateIconIndirect(&info));  // copies both bitmaps
}

}  // namespace ambrel::platform::win32_host
