// The front watcher of one showing of the messenger window: whether the window is in front, told to the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "shell/app.h"

namespace ambrel {

inline constexpr std::chrono::milliseconds kFrontPass{200};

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
