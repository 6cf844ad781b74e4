// The shell style's names, its reader and the file "messenger-style" it survives in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/app.h"

namespace ambrel {

inline constexpr std::string_view kStyleFileName = "messenger-style";

// 0 for exactly "tray", 1 for exactly "notch", after trimming Unicode white space at both ends; else none.
std::optional<std::uint8_t> parse_style(std::string_view text);
// "tray" for 0, "notch" for anything else.
std::string_view style_name(std::uint8_t style);
// The stored style. Any thread; holds its lock for the copy.
std::uint8_t current_style(const App& app);
// The style in "messenger-style" of the application data folder: 0 when the folder is unknown, the file
// missing or unreadable, not UTF-8, or not a style. Any thread; reads the disk.
std::uint8_t read_style_file(host::Host& host);
// Creates the application data folder with its parents and replaces the file whole with the style's name.
// Any thread; writes the disk. The first failure.
host::Status write_style_file(host::Host& host, std::uint8_t style);

}  // namespace ambrel
