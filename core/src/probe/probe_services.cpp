// The platform the probe runs the tracker on.
#include "probe/probe_services.h"

#include <algorithm>
#include <utility>

#include "arith.h"

namespace ambrel::probe {

// Replaces the system's wall clock and input with predictable ones where the caller gave a time.
// Both hold shared pointers to the clocks they read, so they stay usable after the services struct
// is copied or moved. The shifted clock counts from its construction, and the fixed input measures
// against whichever wall clock was chosen, which is why the clock is replaced first.
ShiftedWallClock::ShiftedWallClock(std::int64_t start_ms, std::shared_ptr<const platform::MonotonicClock> monotonic)
    : start_ms_(start_ms), monotonic_(std::move(monotonic)), started_(monotonic_->now()) {}

std::int64_t ShiftedWallClock::now_ms() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(monotonic_->now() - started_);
    // Subtracting the negated elapsed time is a saturating addition: 1000 - (-250) = 1250.
    return std::max<std::int64_t>(0, saturating_sub(start_ms_, -elapsed.count()));
}

FixedLastInput::FixedLastInput(std::int64_t last_input_ms, std::shared_ptr<const platform::WallClock> wall_clock)
    : last_input_ms_(last_input_ms), wall_clock_(std::move(wall_clock)) {}

std::optional<std::chrono::milliseconds> FixedLastInput::time_since_last_input() {
    return std::chrono::milliseconds(saturating_sub(wall_clock_->now_ms(), last_input_ms_));
}

platform::Services probe_services(std::optional<std::int64_t> now_ms, std::optional<std::int64_t> last_input_ms) {
    platform::Services services = platform::system_services();
    if (now_ms) services.wall_clock = std::make_shared<ShiftedWallClock>(*now_ms, services.monotonic_clock);
    if (last_input_ms) services.input = std::make_shared<FixedLastInput>(*last_input_ms, services.wall_clock);
    return services;
}

}  // namespace ambrel::probe
