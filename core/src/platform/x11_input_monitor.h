// The time since the last input on Linux, from the X11 screen-saver extension.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/input_monitor.h"

namespace ambrel::platform {

// Connects to the display at the first query and keeps the connection. While there is none (DISPLAY unset, no
// server, no screen-saver extension, a connection lost) every query fails, and connecting is tried again at a
// query once `retry_interval` has passed since the last try or the loss, so a display that comes later is used.
class X11InputMonitor final : public InputMonitor {
public:
    static constexpr std::chrono::milliseconds kRetryInterval{5000};

    // `display_name` as XOpenDisplay takes it; empty means the DISPLAY variable. Touches nothing yet.
    explicit X11InputMonitor(std::string display_name = {}, std::chrono::milliseconds retry_interval = kRetryInterval);
    ~X11InputMonitor() override;

    std::optional<std::chrono::milliseconds> time_since_last_input() override;

    struct Connection;

private:
    void drop_connection();

    const std::string display_name_;
    const std::chrono::milliseconds retry_interval_;
    std::mutex mutex_;  // one query at a time: an Xlib connection is not to be used by two threads at once
    std::optional<std::chrono::steady_clock::time_point> last_try_;  // of connecting, or when it was lost
    std::unique_ptr<Connection> connection_;
};

}  // namespace ambrel::platform
