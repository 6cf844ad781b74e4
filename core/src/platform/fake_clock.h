// A wall clock and monotonic clock for tests: they stand still until the test moves them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace ambrel::platform {

// Both clocks in one object, so that advancing time moves them together. Safe to read on any thread while
// the test thread moves it.
class FakeClock final : public WallClock, public MonotonicClock {
public:
    explicit FakeClock(std::int64_t wall_ms = 1'700'000'000'000);

    std::int64_t now_ms() const override;  // 0 while the wall time is set before 1970
    std::chrono::steady_clock::time_point now() const override;

    // Moves both clocks forward.
    void advance(std::chrono::milliseconds step);
    // Steps the wall clock alone, as a clock correction would; may be negative (before 1970).
    void set_wall_ms(std::int64_t wall_ms);

private:
    std::atomic<std::int64_t> wall_ms_;
    std::atomic<std::int64_t> monotonic_ns_{0};
};

}  // namespace ambrel::platform
