// Publication of a new snapshot: the slots first, then the callback, with no lock held.
#include "tracker_publish.h"

namespace ambrel {

void publish_snapshot(const SnapshotCallback& callback, PublishedSlot& published, KindCountsSlot& kind_counts,
                      Engine& engine, std::optional<ActivitySnapshot>& last_published,
                      const platform::WallClock& wall_clock) {
    ActivitySnapshot snapshot = compute_snapshot(engine, wall_clock.now_ms());
    if (!snapshot_is_news(last_published, snapshot)) return;
    published.replace(clone_snapshot(snapshot));
    kind_counts.replace(count_kinds(engine));
    last_published = clone_snapshot(snapshot);
    if (callback) callback(snapshot);
}

}  // namespace ambrel
