// The tracker's clocks: the precise wall clock in Unix milliseconds and the monotonic clock, both injectable.
#pragma once

#include <chrono>
#include <cstdint>

namespace ambrel::platform {

// Unix milliseconds of a time given as seconds and nanoseconds since 1970; a time before 1970 counts as 0,
// and one beyond the signed 64-bit range as the largest value.
std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanoseconds);

// The wall clock, read for every time the tracker stores or compares with transcript times.
class WallClock {
public:
    virtual ~WallClock() = default;
    // The current time as Unix milliseconds (0 before 1970). Any thread; never blocks.
    virtual std::int64_t now_ms() const = 0;
};

// The monotonic clock, for intervals between the tracker's own actions (rescans, saves).
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // The current monotonic time. Any thread; never blocks.
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The system's real-time clock at full precision.
class SystemWallClock final : public WallClock {
public:
    std::int64_t now_ms() const override;
};

// The system's monotonic clock.
class SystemMonotonicClock final : public MonotonicClock {
public:
    std::chrono::steady_clock::time_point now() const override;
};

}  // namespace ambrel::platform
