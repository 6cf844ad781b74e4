// The tracker's handle and the start and stop of its thread.
#include "tracker.h"

#include <cstddef>
#include <system_error>
#include <utility>

#include "tracker_loop.h"

namespace ambrel {
namespace {

constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;

// The thread's entry. Everything is caught here: a failure ends this thread only, and the handle keeps the last
// published snapshot.
void* run_tracker_thread(void* raw_context) {
  std::unique_ptr<TrackerThreadContext> context(static_cast<TrackerThreadContext*>(raw_context));
  pthread_setname_np(pthread_self(), "ambrel-tracker");
  try {
    tracker_loop(*context);
  } catch (...) {
  }
  return nullptr;
}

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
  auto context = std::make_unique<TrackerThreadContext>(std::move(start.context));

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, run_tracker_thread, context.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "spawn tracker thread");
  context.release();  // the thread owns it now
  tracker.running_.emplace(Tracker::Running{std::move(start.sender), thread});
}

std::optional<ActivitySnapshot> tracker_snapshot(const Tracker& tracker) { return tracker.published->copy(); }

void tracker_stop(Tracker& tracker) {
  const std::lock_guard lock(tracker.running_mutex_);
  if (!tracker.running_) return;
  Tracker::Running running = std::move(*tracker.running_);
  tracker.running_.reset();
  running.sender.send({TrackerMessage::Stop{}});  // fails only when the thread has ended, which is fine
  pthread_join(running.thread, nullptr);
  // `running` and with it the sender go before the lock is released.
}

}  // namespace ambrel
