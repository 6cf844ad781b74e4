// A wall clock and monotonic clock for tests.
#include "platform/fake_clock.h"

#include <algorithm>

namespace ambrel::platform {

FakeClock::FakeClock(std::int64_t wall_ms) : wall_ms_(wall_ms) {}

std::int64_t FakeClock::now_ms() const { return std::max<std::int64_t>(0, wall_ms_.load()); }

std::chrono::steady_clock::time_point FakeClock::now() const {
    // Starts a day after the clock's origin, so a test may subtract intervals without going below it.
    return std::chrono::steady_clock::time_point{} + std::chrono::hours(24) +
           std::chrono::nanoseconds(monotonic_ns_.load());
}

void FakeClock::advance(std::chrono::milliseconds step) {
    wall_ms_ += step.count();
    monotonic_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
}

void FakeClock::set_wall_ms(std::int64_t wall_ms) { wall_ms_ = wall_ms; }

}  // namespace ambrel::platform
