// The time since the last input on Linux, from the X11 screen-saver extension.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/input_monitor.h"

namespace ambrel::platform {

// Connects to the display at the first query and keeps the connection; when there is no display (DISPLAY
// unset, no server, no screen-saver extension) or the connection is lost, every query fails.
class X11InputMonitor final : public InputMonitor {
public:
    // `display_name` as XOpenDisplay takes it; empty means the DISPLAY variable. Touches nothing yet.
    explicit X11InputMonitor(std::string display_name = {});
    ~X11InputMonitor() override;

    std::optional<std::chrono::milliseconds> time_since_last_input() override;

    struct Connection;

private:
    const std::string display_name_;
    std::mutex mutex_;  // one query at a time: an Xlib connection is not to be used by two threads at once
    bool tried_ = false;
    std::unique_ptr<Connection> connection_;
};

}  // namespace ambrel::platform
