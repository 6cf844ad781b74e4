// The icon image's pixels as the icon holds them.
#include "platform/win32/tray_icon_image.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace ambrel::platform::win32_host {
namespace {

// The icon's colour bitmap read back as 8-bit BGRA, top row first.
std::vector<std::uint8_t> bgra_of(HICON icon, int width, int height) {
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, which the caller owns; hence the two
    // DeleteObject calls below.
    if (!GetIconInfo(icon, &info)) return {};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down. With a positive one the bottom row would
    // come first and be compared with the wrong pixels of the image.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so 3 × 2 takes exactly 24 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // GetDIBits returns the number of rows it copied; a short read gives an empty vector, which
    // the caller's size check catches.
    return rows == height ? pixels : std::vector<std::uint8_t>();
}

TEST(TrayIconImage, TheIconKeepsEveryPixelWithItsStraightAlpha) {
    // 3 × 2: opaque red, half-transparent green, clear white; then a faint blue, opaque black, a grey.
    const host::TrayImage image{{255, 0, 0,   255, 0, 255, 0, 128, 255, 255, 255, 0,  //
                                 0,   0, 255, 10,  0, 0,   0, 255, 90,  90,  90,  200},
                                3,
                                2};
    const UniqueIcon icon = icon_of(image);
    ASSERT_TRUE(icon);
    const std::vector<std::uint8_t> bgra = bgra_of(icon.get(), 3, 2);
    ASSERT_EQ(bgra.size(), image.rgba.size());
    // Red and blue trade places between the two layouts: the faint blue 0, 0, 255, 10 must read
    // back as 255, 0, 0, 10. Had the colour been multiplied by its alpha, that 255 would have come
    // back as 10.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        EXPECT_EQ(bgra[i + 2], image.rgba[i + 0]) << "red of pixel " << i / 4;
        EXPECT_EQ(bgra[i + 1], image.rgba[i + 1]) << "green of pixel " << i / 4;
        EXPECT_EQ(bgra[i + 0], image.rgba[i + 2]) << "blue of pixel " << i / 4;
        EXPECT_EQ(bgra[i + 3], image.rgba[i + 3]) << "alpha of pixel " << i / 4;
    }
}

TEST(TrayIconImage, ImagesThatDoNotHoldTheirPixelsMakeNoIcon) {
    // In turn: no pixels at all, a zero width, 4 bytes where 2 × 1 needs 8, and 8 bytes where 1 ×
    // 1 needs 4. The last holds exactly the bytes of 257 × 1, so it is refused for its width
    // alone.
    const host::TrayImage images[] = {
        {{}, 0, 0},
        {{1, 2, 3, 4}, 0, 1},
        {{1, 2, 3, 4}, 2, 1},
        {std::vector<std::uint8_t>(4 * 2, 0), 1, 1},
        {std::vector<std::uint8_t>(4 * 257, 0), 257, 1},
    };
    for (const host::TrayImage& image : images) {
        EXPECT_FALSE(icon_of(image)) << image.width << "x" << image.height << ", " << image.rgba.size() << " bytes";
    }
}

}  // namespace
}  // namespace ambrel::platform::win32_host
