// Publication: the slots that other threads read, and the step that stores a new snapshot and announces it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine.h"
#include "platform/clock.h"

namespace ambrel {

// Called on the tracker thread after each publication, with no lock of the tracker held. It must not stop the
// tracker and must not wait on it.
using SnapshotCallback = std::function<void(const ActivitySnapshot&)>;

// A value behind its own lock, held only to replace or copy it. Any thread.
template <typename T>
class Slot {
public:
    void replace(T value) {
        const std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    T copy() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

using PublishedSlot = Slot<std::optional<ActivitySnapshot>>;
using KindCountsSlot = Slot<std::vector<KindCount>>;

// Computes the snapshot at the wall clock's present time and, when it differs from `last_published` in a
// compared field (or nothing was published yet), stores it, records the sessions per kind, remembers it in
// `last_published` and calls `callback`. Tracker thread only.
void publish_snapshot(const SnapshotCallback& callback, PublishedSlot& published, KindCountsSlot& kind_counts,
                      Engine& engine, std::optional<ActivitySnapshot>& last_published,
                      const platform::WallClock& wall_clock);

}  // namespace ambrel
