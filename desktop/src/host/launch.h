// What a later launch hands the running instance, and the one message that carries it on every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::host {

// A later launch: its arguments (the program path first) and its working folder.
struct Launch {
    std::vector<std::string> arguments;
    std::string working_dir;
};

// The largest message a guard takes, and the most arguments in one.
inline constexpr std::size_t kMaxLaunchMessage = 64 * 1024;
inline constexpr std::size_t kMaxLaunchArguments = 256;

// The message: counts and lengths as 4-byte little-endian numbers, then the bytes.
std::string encode_launch(const Launch& launch);
// None when the bytes are not exactly one message or pass the limits.
std::optional<Launch> decode_launch(std::string_view bytes);

}  // namespace ambrel::host
