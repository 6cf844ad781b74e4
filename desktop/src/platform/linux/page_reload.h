// When a page whose web process ended is loaded again: at once, unless it keeps ending soon after each reload.
#pragma once

#include <chrono>
#include <optional>

namespace ambrel::platform::linux_host {

class ReloadBackoff {
public:
    using Clock = std::chrono::steady_clock;

    // A page that ran this long since its last reload is reloaded at once; one that ended sooner waits first, the
    // wait doubling from the first to the longest (so a page that always crashes reloads at most once a minute).
    static constexpr std::chrono::seconds kSteady{30};
    static constexpr std::chrono::seconds kFirstWait{1};
    static constexpr std::chrono::seconds kLongestWait{60};

    // The wait before reloading a page whose process ended at `now`; the reload counts as begun when it is over.
    std::chrono::milliseconds next(Clock::time_point now);

private:
    std::optional<Clock::time_point> last_reload_;
    std::chrono::milliseconds wait_{0};
};

}  // namespace ambrel::platform::linux_host
