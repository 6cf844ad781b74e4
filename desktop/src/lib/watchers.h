// The island watcher (step aside while the system is quiet, "away" when another program takes the foreground)
// and the front watcher of one showing of the messenger window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "lib/app.h"

namespace ambrel {

inline constexpr std::chrono::milliseconds kIslandTick{150};
inline constexpr std::uint32_t kStepAsideEvery = 13;
inline constexpr std::int32_t kAwayMisses = 2;
inline constexpr std::chrono::milliseconds kFrontPass{200};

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

// What one front watcher keeps between its passes.
class FrontWatcher {
public:
    FrontWatcher(AppHandle app, std::uint64_t generation) : app_(std::move(app)), generation_(generation) {}
    // One pass; false when the watcher's showing is over (a newer generation, or no messenger window shown).
    bool pass();

private:
    AppHandle app_;
    const std::uint64_t generation_;
    std::optional<bool> last_sent_;
};

// A front watcher's thread body: passes 200 ms apart until one finds the showing over.
void foreground_watcher(AppHandle app, std::uint64_t generation);

}  // namespace ambrel
