// The shell's shared states besides the window's: the app links that wait, and the chosen shell style.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ambrel {

// App links of the program's scheme that wait for the page to take them.
struct Links {
    std::mutex mutex;
    std::vector<std::string> links;
};

inline constexpr std::uint8_t kStyleTray = 0;
inline constexpr std::uint8_t kStyleNotch = 1;

// The chosen shell style ("tray" or "notch"). Holds only 0 or 1; every reader takes any other value as "notch".
struct ShellStyle {
    std::mutex mutex;
    std::uint8_t value = kStyleTray;
};

}  // namespace ambrel
