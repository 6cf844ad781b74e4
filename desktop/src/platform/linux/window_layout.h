// Where the system's window and its web view lie for the size and place the shell asks of the window.
#pragma once

#include <optional>
#include <utility>

#include "host/geometry.h"

namespace ambrel::platform::linux_host {

// In the toolkit's (logical) pixels, whole.
struct WindowLayout {
    // The system's window: its inner size and, when a place was asked, the top-left corner of its frame.
    std::pair<int, int> window_size;
    std::optional<std::pair<int, int>> window_position;
    // The web view inside it: its top-left corner in the window, and its size.
    std::pair<int, int> view_position;
    std::pair<int, int> view_size;
};

// Without an extent the window takes the asked size and place, and the web view fills it. With one, the window is
// of that extent, centred on the asked box with its top at the asked top: a box that changes size about a fixed top
// centre leaves the window where it is. The web view takes the asked size where the asked box lies in the window,
// cut to the window (the extent is all of the screen that the window may cover).
WindowLayout lay_out(host::LogicalSize size, std::optional<host::LogicalPosition> position,
                     std::optional<host::LogicalSize> extent);

}  // namespace ambrel::platform::linux_host
