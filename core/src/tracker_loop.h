// The tracker thread: what it is handed at its start, the steps of its start and of each cycle, and its loop.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine.h"
#include "ingest.h"
#include "platform/file_watcher.h"
#include "platform/services.h"
#include "presence.h"
#include "roots.h"
#include "scan.h"
#include "tracker_channel.h"
#include "tracker_options.h"
#include "tracker_publish.h"

namespace ambrel {

inline constexpr std::chrono::seconds kCycleWait{1};
inline constexpr std::chrono::seconds kRescanInterval{120};
inline constexpr std::chrono::seconds kRootsChangedRescanInterval{10};

// Everything the thread owns, built by tracker_start and moved into the thread.
struct TrackerThreadContext {
    TrackerReceiver receiver;
    TrackerSender sender;  // the thread's own; the file watcher gets a copy
    std::vector<TranscriptRoot> roots;
    std::optional<std::filesystem::path> evidence_path;
    bool sample_input = false;
    std::shared_ptr<const SnapshotCallback> callback;
    std::shared_ptr<PublishedSlot> published;
    std::shared_ptr<KindCountsSlot> kind_counts;
    platform::Services services;
};

// The channel's first sender, kept by the handle, and what the thread gets.
struct ThreadStart {
    TrackerSender sender;
    TrackerThreadContext context;
};

// A new channel, the roots built from `options` and the evidence path under its data folder.
ThreadStart prepare_thread(const TrackerOptions& options, std::shared_ptr<const SnapshotCallback> callback,
                           std::shared_ptr<PublishedSlot> published, std::shared_ptr<KindCountsSlot> kind_counts,
                           platform::Services services);

// The file watcher's handler: sends each path of a change event to the tracker thread, in the event's order,
// and drops error notifications. Runs on the watcher's thread and never blocks.
platform::WatchHandler forward_watch_event(TrackerSender sender);

// What one cycle takes from the channel: the distinct changed paths, or the end.
struct CycleInput {
    bool stop = false;
    std::set<std::filesystem::path> paths{};
};

// Waits until `deadline` (the system's steady clock) for a message, then takes every message already queued
// without waiting. A stop among them, or a channel without senders, ends the loop and drops the paths.
CycleInput receive_cycle(TrackerReceiver& receiver, std::chrono::steady_clock::time_point deadline);

// The thread's state and steps. Tracker thread only.
class TrackerLoop {
public:
    // The start: the engine (with the evidence file's minutes when input is sampled), the file watcher (none when it
    // cannot be made), the first scan and the first publication, which always goes out.
    explicit TrackerLoop(TrackerThreadContext& context);

    // One cycle after the wait: ingests the changed transcripts, samples input, rescans when due and publishes
    // when the snapshot is news. `changed` is empty when the wait timed out.
    void cycle(const std::set<std::filesystem::path>& changed);

    const Engine& engine() const { return engine_; }
    const WatchedRoots& watched() const { return watched_; }
    bool has_watcher() const { return watcher_ != nullptr; }

private:
    void ingest_changed(const std::set<std::filesystem::path>& changed);
    void rescan_when_due();
    void publish();

    TrackerThreadContext& context_;
    const platform::Services& services_;
    Engine engine_;
    IngestContext io_;
    PresenceSampler presence_;
    std::unique_ptr<platform::FileWatcher> watcher_;
    WatchedRoots watched_;
    std::optional<ActivitySnapshot> last_published_;
    std::chrono::steady_clock::time_point last_scan_;
};

// The thread's whole life: the start, then cycles until a stop. Returns without saving or publishing again.
void tracker_loop(TrackerThreadContext& context);

// The thread's start and one whole cycle (input sampled, no wait, no changed paths), run on the calling thread:
// the snapshot a run with these options and services has published after its first cycle.
ActivitySnapshot run_one_cycle(const TrackerOptions& options, platform::Services services);

}  // namespace ambrel
