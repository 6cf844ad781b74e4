// The tray logo's decoding with libpng's simplified reader, which converts any layout to 8-bit RGBA.
#include <png.h>

#include <stdexcept>
#include <string>

#include "tray/render_tray_icon.h"

namespace ambrel::tray {

// Decodes an in-memory PNG in libpng's two steps: the first reads the header, the second fills a
// buffer sized from it, and either failure becomes an exception.
host::TrayImage decode_png(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const auto fail = [&image]() -> host::TrayImage {
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error("the tray logo is a PNG: " + message);
    };
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return fail();
    image.format = PNG_FORMAT_RGBA;
    host::TrayImage decoded;
    decoded.width = image.width;
    decoded.height = image.height;
    // The size depends on the format set above, so that must come first: 32 x 32 in RGBA takes
    // 4096 bytes.
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) return fail();
    return decoded;
}

}  // namespace ambrel::tray
