// The tracker's handle and the start and stop of its thread.
#include "tracker.h"

#include <cstddef>
#include <system_error>
#include <utility>

#include "tracker_loop.h"

namespace ambrel {
namespace {

constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;

}  // namespace

Tracker::Tracker(TrackerOptions options, SnapshotCallback callback, platform::Services services)
    : options(std::move(options)),
      callback(std::make_shared<const SnapshotCallback>(std::move(callback))),
      services(std::move(services)) {}

Tracker::~Tracker() { tracker_stop(*this); }

std::shared_ptr<Tracker> tracker_new(TrackerOptions options, SnapshotCallback callback, platform::Services services) {
    return std::make_shared<Tracker>(std::move(options), std::move(callback), std::move(services));
}

void tracker_start(Tracker& tracker) {
    const std::lock_guard lock(tracker.running_mutex_);
    if (tracker.running_) return;

    ThreadStart start =
        prepare_thread(tracker.options, tracker.callback, tracker.published, tracker.kind_counts, tracker.services);
    // Shared, as the thread's body must be copyable; only the thread uses it. A failure of the loop ends the thread
    // only (start_thread catches it), and the handle keeps the last published snapshot.
    auto context = std::make_shared<TrackerThreadContext>(std::move(start.context));
    platform::Thread thread;
    try {
        thread = platform::start_thread("ambrel-tracker", kThreadStackBytes, [context] { tracker_loop(*context); });
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "spawn tracker thread");
    }
    tracker.running_.emplace(Tracker::Running{std::move(start.sender), std::move(thread)});
}

std::optional<ActivitySnapshot> tracker_snapshot(const Tracker& tracker) { return tracker.published->copy(); }

void tracker_stop(Tracker& tracker) {
    const std::lock_guard lock(tracker.running_mutex_);
    if (!tracker.running_) return;
    Tracker::Running running = std::move(*tracker.running_);
    tracker.running_.reset();
    running.sender.send({TrackerMessage::Stop{}});  // fails only when the thread has ended, which is fine
    running.thread.join();
    // `running` and with it the sender go before the lock is released.
}

}  // namespace ambrel
