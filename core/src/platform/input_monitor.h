// How long ago the user last used the keyboard or the mouse.
#pragma once

#include <chrono>
#include <optional>

namespace ambrel::platform {

class InputMonitor {
public:
    virtual ~InputMonitor() = default;
    // The time since the last keyboard or mouse input in this user's session; nothing when it cannot be asked
    // (no display, a lost connection), which the caller counts as a failed query. Any thread; blocks for a
    // round trip to the display server (the first call also for connecting to it).
    virtual std::optional<std::chrono::milliseconds> time_since_last_input() = 0;
};

}  // namespace ambrel::platform
