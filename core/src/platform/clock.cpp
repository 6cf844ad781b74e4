// The conversion of system times to Unix milliseconds, and the monotonic clock.
#include "platform/clock.h"

#include <limits>

namespace ambrel::platform {

std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanoseconds) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    if (seconds < 0) return 0;
    if (seconds > max / 1000 - 1) return max;
    const std::int64_t ms = seconds * 1000 + nanoseconds / 1'000'000;
    return ms < 0 ? 0 : ms;
}

std::chrono::steady_clock::time_point SystemMonotonicClock::now() const { return std::chrono::steady_clock::now(); }

}  // namespace ambrel::platform
