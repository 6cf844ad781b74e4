// Tracker snapshots to the page: the event, the tracker's callback and the away sampler.
#pragma once

#include "engine.h"
#include "shell/app.h"
#include "wiring/snapshot.h"

namespace ambrel {

// Sends "kestrune://snapshot" with the snapshot's JSON to the window "ambrel". Any thread; never blocks (the
// host posts the delivery); the host's error, which every caller drops.
host::Status emit_snapshot(const App& app, const TrackerSnapshot& snapshot);

// The away test now: the host's time since the last input, 600 s or more. Any thread; a round trip to the
// display server.
bool sample_away(const App& app);

// The body of the tracker's snapshot callback, on the tracker thread: with `KS_DEBUG` the line
// "ambrel-desktop: snapshot <State> <n>/min", then the snapshot with the away flag of now to the page.
void on_tracker_update(const App& app, const ActivitySnapshot& snapshot);

// The away sampler's thread body: every 15 s, when the away flag flipped, the tracker's latest snapshot again
// with the new flag. Never returns; a host shutting down ends it through its sleep.
void away_sampler(AppHandle app);

}  // namespace ambrel
