// Snapshot computation: pruning the windows, rating sessions, the leader, the rate and the buckets.
#include "engine.h"

#include <algorithm>
#include <limits>

#include "arith.h"

namespace ambrel {
namespace {

// The 24-hour window: the 1440 minutes of the current bucket and the 143 before it.
struct Window {
    std::int64_t first_minute;
    std::int64_t last_minute;
};

Window window_at(std::int64_t now_ms) {
    std::int64_t bucket = floor_div(now_ms, kBucketMs);
    return {10 * bucket - 1430, 10 * bucket + 9};
}

std::uint32_t saturate_u32(std::uint64_t n) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

std::uint8_t rate_session(const SessionState& session, std::int64_t now_ms) {
    std::int64_t age = saturating_sub(now_ms, session.last_activity_ms);
    if (age < kBurningAgeMs && session.turn_state == TurnState::Running) return kBurning;
    if (age <= kIdleAgeMs) return kIdle;
    return kOffline;
}

// The counted tokens of one bucket of `total` tokens: a token minute counts when a presence minute lies within the
// presence window up to it. All count when one presence minute lies near every minute of the bucket, none when
// none lies near any; otherwise the bucket's minutes are looked at one by one.
std::uint64_t counted_in_bucket(const Engine& engine, std::int64_t bucket, std::uint64_t total) {
    if (!engine.sample_input) return total;
    const std::int64_t first = bucket * kMinutesPerBucket;
    const std::int64_t last =
        first + std::min<std::int64_t>(kMinutesPerBucket - 1, std::numeric_limits<std::int64_t>::max() - first);
    const std::set<std::int64_t>& presence = engine.presence_minutes;
    const std::int64_t window = engine.presence_window_minutes;
    const auto near_first = presence.lower_bound(saturating_sub(first, window));
    if (near_first == presence.end() || *near_first > last) return 0;
    if (const auto covering = presence.lower_bound(saturating_sub(last, window));
        covering != presence.end() && *covering <= first) {
        return total;
    }
    std::uint64_t counted = 0;
    for (auto it = engine.minute_tokens.lower_bound(first); it != engine.minute_tokens.end() && it->first <= last;
         ++it) {
        const auto near = presence.lower_bound(saturating_sub(it->first, window));
        if (near != presence.end() && *near <= it->first) counted = saturating_add(counted, it->second);
    }
    return counted;
}

// Tokens per minute over the rate window: sum × 60,000 / 300,000, which is sum / 5. The sum
// saturates only far above what the 32-bit cap lets through, so the result is exact wherever it
// is below the cap.
std::uint32_t rate_per_minute(const std::deque<RateEntry>& rate_window) {
    std::uint64_t sum = 0;
    for (const auto& entry : rate_window) sum = saturating_add(sum, entry.tokens);
    return saturate_u32(sum / (kRateWindowMs / kMinuteMs));
}

// The window is made of whole buckets, so a snapshot adds up their totals.
void add_buckets(const Engine& engine, const Window& window, ActivitySnapshot& snapshot) {
    const auto& buckets = engine.minute_tokens.buckets();
    const auto first = std::lower_bound(buckets.begin(), buckets.end(),
                                        floor_div(window.first_minute, kMinutesPerBucket), MinuteTokens::bucket_before);
    const auto last = std::upper_bound(first, buckets.end(), floor_div(window.last_minute, kMinutesPerBucket),
                                       MinuteTokens::before_bucket);
    for (auto it = first; it != last; ++it) {
        const auto [bucket, total] = *it;
        snapshot.total_tokens = saturating_add(snapshot.total_tokens, total);
        const std::uint64_t counted = counted_in_bucket(engine, bucket, total);
        if (counted == 0) continue;
        snapshot.buckets.push_back({bucket, counted});
        snapshot.counted_tokens = saturating_add(snapshot.counted_tokens, counted);
    }
}

}  // namespace

void prune_windows(Engine& engine, std::int64_t now_ms) {
    Window window = window_at(now_ms);
    engine.minute_tokens.erase_before(window.first_minute);
    std::int64_t first_presence =
        saturating_sub(saturating_sub(window.first_minute, engine.presence_window_minutes), 1);
    engine.presence_minutes.erase(engine.presence_minutes.begin(), engine.presence_minutes.lower_bound(first_presence));
    std::int64_t rate_cutoff = saturating_sub(now_ms, kRateWindowMs);
    std::erase_if(engine.rate_window, [&](const RateEntry& entry) { return entry.time_ms <= rate_cutoff; });
    engine.seen_outputs.drop_first_seen_before(saturating_sub(now_ms, kSeenOutputsAgeMs));
}

ActivitySnapshot compute_snapshot(Engine& engine, std::int64_t now_ms) {
    prune_windows(engine, now_ms);
    ActivitySnapshot snapshot;
    snapshot.sessions = saturate_u32(engine.sessions.size());

    const SessionState* leader = nullptr;
    std::uint8_t leader_level = kOffline;
    for (const auto& [key, session] : engine.sessions) {
        if (session.turn_state == TurnState::None) continue;
        std::uint8_t level = rate_session(session, now_ms);
        snapshot.state = std::max(snapshot.state, level);
        snapshot.last_activity =
            std::max(snapshot.last_activity.value_or(session.last_activity_ms), session.last_activity_ms);
        if (level == kOffline) continue;
        ++snapshot.counted_sessions;
        if (!leader || level > leader_level ||
            (level == leader_level && session.last_activity_ms > leader->last_activity_ms)) {
            leader = &session;
            leader_level = level;
        }
    }
    if (leader) {
        snapshot.tool = leader->kind;
        snapshot.model = leader->model;
        snapshot.surface = leader->surface;
    }
    if (snapshot.state == kBurning) snapshot.out_per_min = rate_per_minute(engine.rate_window);
    add_buckets(engine, window_at(now_ms), snapshot);
    return snapshot;
}

bool snapshot_is_news(const std::optional<ActivitySnapshot>& last_published, const ActivitySnapshot& next) {
    if (!last_published) return true;
    const ActivitySnapshot& last = *last_published;
    return last.state != next.state || last.out_per_min != next.out_per_min ||
           last.counted_tokens != next.counted_tokens || last.tool != next.tool || last.model != next.model ||
           last.surface != next.surface || last.counted_sessions != next.counted_sessions;
}

std::vector<KindCount> count_kinds(const Engine& engine) {
    std::vector<KindCount> counts;
    for (const auto& [key, session] : engine.sessions) {
        auto it =
            std::find_if(counts.begin(), counts.end(), [&](const KindCount& c) { return c.kind == session.kind; });
        if (it != counts.end()) {
            ++it->count;
        } else {
            counts.push_back({session.kind, 1});
        }
    }
    return counts;
}

ActivitySnapshot clone_snapshot(const ActivitySnapshot& snapshot) { return snapshot; }

}  // namespace ambrel
