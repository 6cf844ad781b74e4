// The time since the last input on Windows, from GetLastInputInfo and GetTickCount.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/input_monitor.h"

namespace ambrel::platform {

// The time from the tick count of the last input to the current one, as an unsigned 32-bit difference, so the
// tick counter's wrap after about 49.7 days does no harm.
constexpr std::chrono::milliseconds idle_between_ticks(std::uint32_t last_input_tick, std::uint32_t now_tick) {
    return std::chrono::milliseconds(static_cast<std::uint32_t>(now_tick - last_input_tick));
}

// Asks the system at every query; fails only when GetLastInputInfo does (no interactive session).
class Win32InputMonitor final : public InputMonitor {
public:
    std::optional<std::chrono::milliseconds> time_since_last_input() override;
};

}  // namespace ambrel::platform
