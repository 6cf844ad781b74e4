// The tray logo compiled into the program: a 32 x 32 RGBA PNG.
#pragma once

#include <cstdint>
#include <span>

namespace ambrel::tray {

std::span<const std::uint8_t> tray_logo_png();

}  // namespace ambrel::tray
