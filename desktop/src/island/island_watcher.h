// The island watcher: step aside while the system is quiet, "away" when another program takes the foreground.
#pragma once

#include <chrono>
#include <cstdint>

#include "shell/app.h"

namespace ambrel {

inline constexpr std::chrono::milliseconds kIslandTick{150};
inline constexpr std::uint32_t kStepAsideEvery = 13;
inline constexpr std::int32_t kAwayMisses = 2;

// What the island watcher's thread keeps between ticks. Runs off the UI thread: the window changes it asks
// for are posted there.
class IslandWatcher {
public:
    explicit IslandWatcher(AppHandle app) : app_(std::move(app)) {}
    // One tick, after its sleep: the step-aside test on every 13th, then the away test.
    void tick();

    std::uint32_t ticks() const { return ticks_; }
    bool armed() const { return armed_; }
    std::int32_t misses() const { return misses_; }

private:
    // Whether this test hides the island (so the away test of the same tick finds it gone).
    bool step_aside_test();
    void away_test(bool island_hidden);

    AppHandle app_;
    std::uint32_t ticks_ = 0;
    bool armed_ = false;
    std::int32_t misses_ = 0;
};

// The island watcher's thread body: for ever, sleep 150 ms and tick.
[[noreturn]] void foreground_away_watch(AppHandle app);

}  // namespace ambrel
