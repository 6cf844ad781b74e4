// The tracker's handle: create it, start its thread, read the latest snapshot from any thread, stop it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "engine.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "tracker_channel.h"
#include "tracker_options.h"
#include "tracker_publish.h"

namespace ambrel {

class Tracker;

// A new tracker with nothing published and nothing running; starts no thread and touches neither the disk nor
// the environment. `services` are the platform the thread will run on.
std::shared_ptr<Tracker> tracker_new(TrackerOptions options, SnapshotCallback callback,
                                     platform::Services services = platform::system_services());

// Starts the thread "ambrel-tracker" unless one is registered. Throws std::system_error ("spawn tracker thread:
// ...") when the system cannot create it. Any thread but the tracker's.
void tracker_start(Tracker& tracker);

// A copy of the last published snapshot, also after a stop; none before the first publication. Any thread; holds
// the publication lock only for the copy.
std::optional<ActivitySnapshot> tracker_snapshot(const Tracker& tracker);

// Ends the thread and waits for it (at most about the 1 s wait plus the step in progress); does nothing when no
// thread is registered. Any thread but the tracker's, so never from the snapshot callback.
void tracker_stop(Tracker& tracker);

class Tracker {
public:
    Tracker(TrackerOptions options, SnapshotCallback callback, platform::Services services);
    // Stops and joins a running thread before anything is released.
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    const TrackerOptions options;
    const std::shared_ptr<const SnapshotCallback> callback;
    // The last published snapshot; written by the thread.
    const std::shared_ptr<PublishedSlot> published = std::make_shared<PublishedSlot>();
    // The sessions per kind at the last publication; written by the thread.
    const std::shared_ptr<KindCountsSlot> kind_counts = std::make_shared<KindCountsSlot>();
    const platform::Services services;

private:
    friend void tracker_start(Tracker&);
    friend void tracker_stop(Tracker&);

    struct Running {
        TrackerSender sender;
        platform::Thread thread;
    };
    // Locked by start and stop only; stop holds it through the join.
    std::mutex running_mutex_;
    std::optional<Running> running_;
};

}  // namespace ambrel
