// The tray image: the logo, with a coloured glow dot in its bottom-right corner for the page's glow word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/tray.h"

namespace ambrel::tray {

// The logo as decoded for no glow and for any text other than "waiting", "first", "burning" and "ember";
// with the dot (and its dark ring) otherwise. Decodes the logo on every call; any thread. Throws
// std::runtime_error "the tray logo is a PNG: ..." should the compiled-in logo not decode.
host::TrayImage render_tray_icon(std::optional<std::string_view> glow);

// `image` with the dot of `glow` painted on; the size of the dot and its place follow from the image's size.
host::TrayImage paint_glow(host::TrayImage image, std::optional<std::string_view> glow);

// The logo's pixels as 8-bit RGBA, whatever layout the file has; throws as `render_tray_icon`.
host::TrayImage decode_png(std::span<const std::uint8_t> png);

}  // namespace ambrel::tray
