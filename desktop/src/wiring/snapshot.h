// The tracker snapshot in the page's form, and its one JSON text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"

namespace ambrel {

// What the page receives as "kestrune://snapshot" and as the reply of `current_snapshot`. Built for one
// delivery and then dropped.
struct TrackerSnapshot {
    std::string_view state;  // "offline", "idle" or "burning"
    std::uint32_t out_per_min = 0;
    std::optional<std::string_view> tool;  // "claude-code", "cowork" or "codex"
    std::optional<std::string> model;
    std::optional<std::string> surface;
    std::vector<ScoreBucket> buckets;
    bool away = false;
};

// No keyboard or mouse input for 600 s or more. A failed query (nothing) counts as present.
bool user_is_away(std::optional<std::chrono::milliseconds> since_last_input);

// The state level's name in the JSON, and its display name in the debug line ("Offline", "Idle", "Burning").
std::string_view state_name(std::uint8_t level);
std::string_view state_display_name(std::uint8_t level);

// The page's form of `snapshot`, with the away flag sampled by the caller just now.
TrackerSnapshot make_snapshot(const ActivitySnapshot& snapshot, bool away);

// Appends the snapshot as one compact JSON object, keys in the order state, outPerMin, tool, model, surface,
// buckets, away; absent texts as null.
void write_snapshot_json(const TrackerSnapshot& snapshot, std::string& out);

}  // namespace ambrel
