// Painting the glow dot onto the tray logo. Built with -ffp-contract=off: every product and sum is rounded
// to single precision on its own, in the order written, so the pixels are the same on every machine.
#include "tray/render_tray_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tray/tray_logo.h"

namespace ambrel::tray {

namespace {

// Turns a glow word into a colour and blends a dot with a dark ring into the decoded logo; a word
// with no colour leaves the image as it was. For each pixel, the distance to the dot's centre
// gives two coverages from 0 to 1, one for the coloured disc and one for the disc with its ring,
// and these weight the blend.
struct DotColour {
    float red;
    float green;
    float blue;
};

std::optional<DotColour> dot_colour(std::optional<std::string_view> glow) {
    if (!glow) return std::nullopt;
    if (*glow == "waiting") return DotColour{90, 176, 255};
    if (*glow == "first") return DotColour{255, 214, 10};
    if (*glow == "burning") return DotColour{255, 69, 58};
    if (*glow == "ember") return DotColour{158, 52, 44};
    return std::nullopt;
}

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Rounded half away from zero, within 0..255.
std::uint8_t to_byte(float value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

}  // namespace

host::TrayImage render_tray_icon(std::optional<std::string_view> glow) {
    return paint_glow(decode_png(tray_logo_png()), glow);
}

host::TrayImage paint_glow(host::TrayImage image, std::optional<std::string_view> glow) {
    const auto colour = dot_colour(glow);
    if (!colour || image.width == 0 || image.height == 0) return image;

    const float w = static_cast<float>(image.width);
    const float h = static_cast<float>(image.height);
    // At a width of 32 the disc's radius is 6.72, the ring adds 2.24 and the outer radius is 8.96.
    // The floor of 1.5 takes over for the ring below a width of about 21.
    const float r = 0.21f * w;
    const float p = std::max(0.07f * w, 1.5f);
    const float R = p + r;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The centre lies r + p in from the right and bottom edges, at 23.04 on both axes for
            // 32 x 32.
            const float dx = (static_cast<float>(x) + 0.5f) + ((r - w) + p);
            const float dy = (static_cast<float>(y) + 0.5f) + ((r - h) + p);
            const float d = std::sqrt(dx * dx + dy * dy);
            const float outer = clamp01((R - d) + 0.5f);
            if (outer == 0.0f) continue;
            const float inner = clamp01((r - d) + 0.5f);
            std::uint8_t* pixel = &image.rgba[4 * (std::size_t{y} * image.width + x)];
            const float keep = 1.0f - outer;
            // The ring adds no colour of its own: with inner 0 and outer 1 the old colour drops
            // out and black remains.
            pixel[0] = to_byte(inner * colour->red + static_cast<float>(pixel[0]) * keep);
            pixel[1] = to_byte(inner * colour->green + static_cast<float>(pixel[1]) * keep);
            pixel[2] = to_byte(inner * colour->blue + static_cast<float>(pixel[2]) * keep);
            // Taking the larger alpha makes the dot show over transparent pixels and keeps opaque
            // ones opaque at its soft edge.
            pixel[3] = std::max(pixel[3], to_byte(outer * 255.0f));
        }
    }
    return image;
}

}  // namespace ambrel::tray
