// The tracker's state (sessions, token windows, presence) and the snapshots computed from it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "activity_record.h"
#include "agent_kind.h"
#include "dense_map.h"
#include "minute_tokens.h"
#include "roots.h"

namespace ambrel {

inline constexpr std::int64_t kBurningAgeMs = 180'000;
inline constexpr std::int64_t kIdleAgeMs = 1'799'999;
inline constexpr std::int64_t kRateWindowMs = 300'000;
inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kBucketMs = 600'000;
inline constexpr std::int64_t kSeenOutputsAgeMs = 93'600'000;

// Activity levels of a snapshot's `state`.
inline constexpr std::uint8_t kOffline = 0;
inline constexpr std::uint8_t kIdle = 1;
inline constexpr std::uint8_t kBurning = 2;

// The state of one transcript session (one file; for Codex one file name).
struct SessionState {
    // Records at or before this time add no output tokens (set when the file is read again from
    // its beginning, so that lines counted before are not counted twice).
    std::optional<std::int64_t> token_cutoff_ms{};
    // The time of the newest record that carried output tokens.
    std::optional<std::int64_t> last_token_ms{};
    // Codex only: what the rollout parser keeps between lines.
    CodexFields codex{};
    // The transcript file read for this session.
    std::filesystem::path path{};
    // The bytes of an incomplete last line, kept for the next read.
    std::string partial_line{};
    // The last min(64, offset) bytes before `offset`, to notice a rewritten file.
    std::string fingerprint{};
    // The model and surface of the newest record that named one.
    std::optional<std::string> model{};
    std::optional<std::string> surface{};
    // The time of the newest record that set the turn state.
    std::int64_t last_activity_ms = 0;
    TurnState turn_state = TurnState::None;
    // Bytes of the file consumed so far.
    std::uint64_t offset = 0;
    // After an over-long line was cut: bytes are dropped up to the next line feed.
    bool skip_to_newline = false;
    AgentKind kind = AgentKind::ClaudeCode;
};

struct RateEntry {
    std::int64_t time_ms{};
    std::uint64_t tokens{};
    friend bool operator==(const RateEntry&, const RateEntry&) = default;
};

// Everything the tracker thread has learnt; owned by that thread alone.
struct Engine {
    // Output tokens of recent records in arrival order; the source of the rate.
    std::deque<RateEntry> rate_window{};
    // Walked at every snapshot, so kept in one array.
    DenseMap<SessionKey, SessionState> sessions{};
    // The de-duplication of Claude Code output counts.
    SeenOutputs seen_outputs{};
    // Output tokens per Unix minute, for the 24-hour window.
    MinuteTokens minute_tokens{};
    // Unix minutes in which the user was present.
    std::set<std::int64_t> presence_minutes{};
    // How many minutes before a token minute a presence minute still counts for it.
    std::int64_t presence_window_minutes = 15;
    // When false, presence does not gate the buckets.
    bool sample_input = false;
};

// The counted output tokens of one 10-minute score bucket (floor(Unix ms / 600000)).
struct ScoreBucket {
    std::int64_t bucket{};
    std::uint64_t tokens{};
    friend bool operator==(const ScoreBucket&, const ScoreBucket&) = default;
};

// What the tracker publishes.
struct ActivitySnapshot {
    // The newest last activity of the rated sessions, offline ones included.
    std::optional<std::int64_t> last_activity{};
    // The 24-hour window's buckets with counted tokens, ascending.
    std::vector<ScoreBucket> buckets{};
    // The leading session's model and surface.
    std::optional<std::string> model{};
    std::optional<std::string> surface{};
    // The sum of `buckets`, and all output tokens of the window before presence gating.
    std::uint64_t counted_tokens = 0;
    std::uint64_t total_tokens = 0;
    // Output tokens per minute over the last five minutes; 0 unless burning.
    std::uint32_t out_per_min = 0;
    // Sessions rated idle or burning, and every known session.
    std::uint32_t counted_sessions = 0;
    std::uint32_t sessions = 0;
    // kOffline, kIdle or kBurning.
    std::uint8_t state = kOffline;
    // The leading session's kind.
    std::optional<AgentKind> tool{};

    friend bool operator==(const ActivitySnapshot&, const ActivitySnapshot&) = default;
};

struct KindCount {
    AgentKind kind{};
    std::uint32_t count{};
    friend bool operator==(const KindCount&, const KindCount&) = default;
};

// Drops what has left the windows at `now_ms`: minutes before the 24-hour window, presence
// minutes the window no longer needs, rate entries of five minutes or older, de-duplication
// entries older than 26 hours.
void prune_windows(Engine& engine, std::int64_t now_ms);

// The snapshot at `now_ms`. Prunes the windows first.
ActivitySnapshot compute_snapshot(Engine& engine, std::int64_t now_ms);

// Whether `next` must be published after `last_published`: always for the first, afterwards only
// when the state, rate, counted tokens, tool, model, surface or counted sessions changed.
bool snapshot_is_news(const std::optional<ActivitySnapshot>& last_published, const ActivitySnapshot& next);

// The number of sessions per kind, in the order the session map first meets each kind.
std::vector<KindCount> count_kinds(const Engine& engine);

ActivitySnapshot clone_snapshot(const ActivitySnapshot& snapshot);

// Merges one parsed record of the session `key` into the engine at `now_ms`.
void merge_record(Engine& engine, const SessionKey& key, const ActivityRecord& record, std::int64_t now_ms);

}  // namespace ambrel
