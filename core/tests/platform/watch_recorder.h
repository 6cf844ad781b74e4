// A recording handler for the file watchers' tests, shared by the Linux and the Windows watcher.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <variant>
#include <vector>

#include "platform/file_watcher.h"

namespace ambrel::platform::testing {

// Collects what a watcher's thread reports; can hold that thread inside the handler, so that changes pile up
// in the system's queue. Every wait gives up after the patience given.
class WatchRecorder {
public:
    explicit WatchRecorder(std::chrono::milliseconds patience) : patience_(patience) {}

    // The handler keeps a plain `this`, so the recorder must outlive the watcher that calls it. A
    // notification is stored only after the hold is over; until then the queries do not see it.
    WatchHandler handler() {
        return [this](const WatchNotification& notification) {
            std::unique_lock lock(mutex_);
            // Set before the wait and not cleared afterwards, so wait_until_inside tells that the
            // handler has been entered at least once, not that a thread is in it now.
            inside_ = true;
            changed_.notify_all();
            // Waiting gives up the mutex, so the test can still query and call release(). There is
            // no time limit here: a held thread stays until release().
            changed_.wait(lock, [&] { return !held_; });
            received_.push_back(notification);
            changed_.notify_all();
        };
    }

    bool wait_for_path(const std::filesystem::path& wanted) {
        return wait([&] { return count_of_path_locked(wanted) > 0; });
    }
    // Waits until `wanted` has been reported more than `times` times.
    bool wait_for_path_again(const std::filesystem::path& wanted, std::size_t times) {
        // With a count of 2 taken beforehand by count_of_path, this waits for the third report, so
        // earlier ones cannot satisfy it.
        return wait([&] { return count_of_path_locked(wanted) > times; });
    }
    bool wait_for_error() {
        return wait([&] {
            return std::any_of(received_.begin(), received_.end(),
                               [](const auto& n) { return std::holds_alternative<WatchError>(n); });
        });
    }
    bool wait_until_inside() {
        return wait([&] { return inside_; });
    }

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

    std::size_t count_of_path(const std::filesystem::path& wanted) const {
        const std::lock_guard lock(mutex_);
        return count_of_path_locked(wanted);
    }
    std::size_t notifications() const {
        const std::lock_guard lock(mutex_);
        return received_.size();
    }
    std::vector<std::filesystem::path> all_paths() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::filesystem::path> paths;
        for (const auto& n : received_) {
            if (const auto* event = std::get_if<WatchEvent>(&n)) {
                paths.insert(paths.end(), event->paths.begin(), event->paths.end());
            }
        }
        return paths;
    }
    // Keeps the paths of each matching event together, so a test can tell what was reported
    // jointly; all_paths loses that grouping.
    std::vector<std::vector<std::filesystem::path>> events_with(const std::filesystem::path& wanted) const {
        const std::lock_guard lock(mutex_);
        std::vector<std::vector<std::filesystem::path>> events;
        for (const auto& n : received_) {
            const auto* event = std::get_if<WatchEvent>(&n);
            if (event && std::find(event->paths.begin(), event->paths.end(), wanted) != event->paths.end()) {
                events.push_back(event->paths);
            }
        }
        return events;
    }

private:
    // The predicate runs with mutex_ held, so it has to use count_of_path_locked; count_of_path
    // would lock the same mutex again. A condition that already holds returns at once, and a
    // timeout returns the predicate's last value.
    template <typename Predicate>
    bool wait(Predicate predicate) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience_, predicate);
    }
    // The caller must hold mutex_. Occurrences are counted, not events: a path listed twice in one
    // event counts as two.
    std::size_t count_of_path_locked(const std::filesystem::path& wanted) const {
        std::size_t count = 0;
        for (const auto& n : received_) {
            if (const auto* event = std::get_if<WatchEvent>(&n)) {
                count += std::count(event->paths.begin(), event->paths.end(), wanted);
            }
        }
        return count;
    }

    const std::chrono::milliseconds patience_;
    mutable std::mutex mutex_;
    // Shared by the waiting test and the held handler, hence notify_all: notify_one could wake the
    // one whose condition has not changed.
    std::condition_variable changed_;
    std::vector<WatchNotification> received_;
    bool held_ = false;
    bool inside_ = false;
};

}  // namespace ambrel::platform::testing
