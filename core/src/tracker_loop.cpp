// The tracker thread's loop: the order of its steps and the constants that pace it.
#include "tracker_loop.h"

#include <utility>
#include <variant>

#include "evidence.h"
#include "tracker_roots.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// A data folder alone does not bring the evidence minutes in: with sampling off, the engine starts
// without them even when an evidence path is set.
Engine new_engine(const TrackerThreadContext& context) {
    Engine engine;
    engine.presence_window_minutes = 15;
    engine.sample_input = context.sample_input;
    if (context.evidence_path && context.sample_input) {
        load_evidence(*context.services.files, *context.evidence_path, engine);
    }
    return engine;
}

std::unique_ptr<platform::FileWatcher> new_watcher(const TrackerThreadContext& context) {
    // A null watcher is an accepted state. No change events arrive then, and the loop lives on its
    // timed scans.
    if (!context.services.make_watcher) return nullptr;
    return context.services.make_watcher(forward_watch_event(context.sender));
}

}  // namespace

ThreadStart prepare_thread(const TrackerOptions& options, std::shared_ptr<const SnapshotCallback> callback,
                           std::shared_ptr<PublishedSlot> published, std::shared_ptr<KindCountsSlot> kind_counts,
                           platform::Services services) {
    // The context receives a copy of the sender, and the first one moves out to the caller at the
    // end. The thread's own copy keeps the channel open while the context lives, so dropping the
    // caller's sender does not end the loop; a stop message does.
    auto [sender, receiver] = make_channel<TrackerMessage>();
    std::optional<fs::path> evidence_path;
    if (options.data_dir) evidence_path = *options.data_dir / kEvidenceFileName;
    TrackerThreadContext context{
        .receiver = std::move(receiver),
        .sender = sender,
        .roots = transcript_roots(options),
        .evidence_path = std::move(evidence_path),
        .sample_input = options.sample_input,
        .callback = std::move(callback),
        .published = std::move(published),
        .kind_counts = std::move(kind_counts),
        .services = std::move(services),
    };
    return {std::move(sender), std::move(context)};
}

platform::WatchHandler forward_watch_event(TrackerSender sender) {
    return [sender = std::move(sender)](const platform::WatchNotification& notification) {
        const auto* event = std::get_if<platform::WatchEvent>(&notification);
        if (event == nullptr) return;
        // One message goes out per path, so the receiving side can merge repeats across events as
        // well as within one.
        for (const fs::path& path : event->paths) sender.send({TrackerMessage::Path{path}});
    };
}

CycleInput receive_cycle(TrackerReceiver& receiver, std::chrono::steady_clock::time_point deadline) {
    // Only this first receive waits. The later ones in the loop drain what is queued: messages for
    // A, B and A again come back as the set {A, B}.
    auto received = receiver.receive_until(deadline);
    CycleInput input;
    while (received.status == ReceiveStatus::received) {
        const auto* changed = std::get_if<TrackerMessage::Path>(&received.message->value);
        // A message that is not a path is taken as the stop, so a new message type needs its own
        // branch before this line.
        if (changed == nullptr) return {.stop = true};
        input.paths.insert(changed->path);
        received = receiver.try_receive();
    }
    // After a plain timeout the empty input goes back with `stop` false, which still runs a cycle.
    // If the channel closes after paths were gathered, they are returned first and the next call
    // reports the stop.
    if (input.paths.empty() && received.status == ReceiveStatus::closed) return {.stop = true};
    return input;
}

TrackerLoop::TrackerLoop(TrackerThreadContext& context)
    : context_(context),
      services_(context.services),
      engine_(new_engine(context)),
      io_(*context.services.files),
      presence_(context.services, context.evidence_path, context.services.monotonic_clock->now()),
      watcher_(new_watcher(context)) {
    // The watcher exists before this scan because the scan is handed it. Whatever it sends
    // meanwhile waits in the channel for the first cycle.
    scan_roots(io_, *services_.wall_clock, context_.roots, watcher_.get(), engine_, watched_, /*initial=*/true);
    publish();
    last_scan_ = services_.monotonic_clock->now();
}

void TrackerLoop::cycle(const std::set<fs::path>& changed) {
    if (!changed.empty()) ingest_changed(changed);
    // Publication comes last in the cycle, so one snapshot covers the ingested paths, the input
    // sample and a possible rescan.
    if (context_.sample_input) presence_.sample_and_save(engine_);
    rescan_when_due();
    publish();
}

void TrackerLoop::ingest_changed(const std::set<fs::path>& changed) {
    // One time for the whole cycle's ingestion.
    const std::int64_t now_ms = services_.wall_clock->now_ms();
    for (const fs::path& path : changed) {
        // The root supplies the kind, which decides both what counts as a transcript name and how
        // the file is ingested. Paths under no root are skipped.
        const TranscriptRoot* root = find_root(context_.roots, watched_.watched_roots, path);
        if (root != nullptr && is_transcript_file(path, root->kind)) {
            ingest_path(io_, engine_, path, root->kind, /*live=*/true, now_ms);
        }
    }
}

void TrackerLoop::rescan_when_due() {
    // While the roots that exist differ in number from those under watch, one may have appeared: look sooner.
    const bool roots_as_watched = count_existing_roots(*services_.files, context_.roots) == watched_.watched.size();
    // With two of three roots present and two watched, the counts agree and 120 seconds apply;
    // once the third appears, 3 differs from 2 and 10 seconds are enough.
    const auto interval = roots_as_watched ? std::chrono::steady_clock::duration(kRescanInterval)
                                           : std::chrono::steady_clock::duration(kRootsChangedRescanInterval);
    if (services_.monotonic_clock->now() - last_scan_ <= interval) return;
    scan_roots(io_, *services_.wall_clock, context_.roots, watcher_.get(), engine_, watched_, /*initial=*/false);
    // The clock is read again after the scan, so a long scan does not use up part of the next
    // interval.
    last_scan_ = services_.monotonic_clock->now();
}

void TrackerLoop::publish() {
    // The three shared pointers are dereferenced unchecked and must not be null. The callback they
    // lead to may be empty, which the publishing step tests for.
    publish_snapshot(*context_.callback, *context_.published, *context_.kind_counts, engine_, last_published_,
                     *services_.wall_clock);
}

void tracker_loop(TrackerThreadContext& context) {
    TrackerLoop loop(context);
    for (;;) {
        // The wait uses the system's steady clock, while the scan intervals use the clock from the
        // services; replacing that one does not shorten this wait.
        const CycleInput input = receive_cycle(context.receiver, std::chrono::steady_clock::now() + kCycleWait);
        if (input.stop) return;
        loop.cycle(input.paths);
    }
}

ActivitySnapshot run_one_cycle(const TrackerOptions& options, platform::Services services) {
    auto published = std::make_shared<PublishedSlot>();
    ThreadStart start =
        prepare_thread(options, std::make_shared<const SnapshotCallback>([](const ActivitySnapshot&) {}), published,
                       std::make_shared<KindCountsSlot>(), std::move(services));
    // The loop keeps references into `start.context`, so `start` has to be declared first and
    // outlive it.
    TrackerLoop loop(start.context);
    loop.cycle({});
    return published->copy().value();  // the start always publishes
}

}  // namespace ambrel
