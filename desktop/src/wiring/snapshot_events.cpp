// Tracker snapshots to the page: the event, the tracker's callback and the away sampler.
#include "wiring/snapshot_events.h"

#include <chrono>
#include <string>

#include "shell/diagnostics.h"
#include "shell/events.h"
#include "tracker.h"

namespace ambrel {

namespace {

// The page gets snapshots from two sides: the tracker's callback sends each update, and the
// sampler loop resends the latest one when the away flag flips between updates. Both sample the
// flag at the time of sending.
constexpr std::chrono::seconds kAwaySamplePeriod{15};

}  // namespace

host::Status emit_snapshot(const App& app, const TrackerSnapshot& snapshot) {
    std::string payload;
    write_snapshot_json(snapshot, payload);
    return app.host().emit(kWindowLabel, kEventSnapshot, payload);
}

bool sample_away(const App& app) { return user_is_away(app.host().time_since_last_input()); }

void on_tracker_update(const App& app, const ActivitySnapshot& snapshot) {
    if (debug_enabled(app.host())) {
        app.host().diagnostic("ambrel-desktop: snapshot " + std::string(state_display_name(snapshot.state)) + " " +
                              std::to_string(snapshot.out_per_min) + "/min");
    }
    (void)emit_snapshot(app, make_snapshot(snapshot, sample_away(app)));
}

void away_sampler(AppHandle app) {
    // The first sample is only the starting point for comparison and sends nothing.
    bool remembered = sample_away(*app);
    for (;;) {
        app->host().sleep_for(kAwaySamplePeriod);
        const bool away = sample_away(*app);
        if (away == remembered) continue;
        if (const auto tracker = app->state<Tracker>()) {
            if (const auto published = tracker_snapshot(*tracker)) {
                (void)emit_snapshot(*app, make_snapshot(*published, sample_away(*app)));
            }
        }
        // Remembered even when there was no snapshot to send: the flip is not retried, and the
        // tracker's next update carries a fresh flag anyway.
        remembered = away;
    }
}

}  // namespace ambrel
