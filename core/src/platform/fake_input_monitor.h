// An input monitor for tests: it answers what the test set and counts the queries.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/input_monitor.h"

namespace ambrel::platform {

// Safe to set on the test thread while another thread queries it.
class FakeInputMonitor final : public InputMonitor {
public:
    std::optional<std::chrono::milliseconds> time_since_last_input() override {
        ++queries_;
        const std::lock_guard lock(mutex_);
        return idle_;
    }

    // What the next queries answer; nothing makes them fail (the start state).
    void set_idle(std::optional<std::chrono::milliseconds> idle) {
        const std::lock_guard lock(mutex_);
        idle_ = idle;
    }

    int queries() const { return queries_; }

private:
    std::mutex mutex_;
    std::optional<std::chrono::milliseconds> idle_;
    std::atomic<int> queries_{0};
};

}  // namespace ambrel::platform
