// The platform the probe runs the tracker on: the Linux services, with the wall clock and the last input
// optionally pinned for reproducible runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/services.h"

namespace ambrel::probe {

// A wall clock that starts at a given Unix time and runs on with the monotonic clock.
class ShiftedWallClock final : public platform::WallClock {
public:
    ShiftedWallClock(std::int64_t start_ms, std::shared_ptr<const platform::MonotonicClock> monotonic);
    std::int64_t now_ms() const override;

private:
    std::int64_t start_ms_;
    std::shared_ptr<const platform::MonotonicClock> monotonic_;
    std::chrono::steady_clock::time_point started_;
};

// Input that last happened at a fixed wall time.
class FixedLastInput final : public platform::InputMonitor {
public:
    FixedLastInput(std::int64_t last_input_ms, std::shared_ptr<const platform::WallClock> wall_clock);
    std::optional<std::chrono::milliseconds> time_since_last_input() override;

private:
    std::int64_t last_input_ms_;
    std::shared_ptr<const platform::WallClock> wall_clock_;
};

// system_services(), with the wall clock starting at `now_ms` and the last input at `last_input_ms` when given.
platform::Services probe_services(std::optional<std::int64_t> now_ms, std::optional<std::int64_t> last_input_ms);

}  // namespace ambrel::probe
