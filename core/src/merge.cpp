// Merging one parsed transcript record into the engine: its session, presence and token windows.
#include "arith.h"
#include "engine.h"

namespace ambrel {
namespace {

// Records older than this add nothing to the minute tokens (24 h 10 min).
constexpr std::int64_t kTokenWindowMs = 87'000'000;

}  // namespace

void merge_record(Engine& engine, const SessionKey& key, const ActivityRecord& record, std::int64_t now_ms) {
    // A record without a time, or from the future, happened now.
    std::int64_t t = record.time_ms && *record.time_ms < now_ms ? *record.time_ms : now_ms;
    std::uint64_t tokens = record.output_tokens;

    if (auto found = engine.sessions.find(key); found != engine.sessions.end()) {
        SessionState& session = found->second;
        if (tokens > 0) {
            if (session.token_cutoff_ms && t <= *session.token_cutoff_ms) tokens = 0;
            if (!session.last_token_ms || *session.last_token_ms < t) session.last_token_ms = t;
        }
        if (record.turn_state != TurnState::None && t >= session.last_activity_ms) {
            session.turn_state = record.turn_state;
            session.last_activity_ms = t;
        }
        if (record.model) session.model = record.model;
        if (record.surface) session.surface = record.surface;
    }

    std::int64_t minute = floor_div(t, kMinuteMs);
    if (record.human_prompt) engine.presence_minutes.insert(minute);
    if (tokens > 0 && t > saturating_sub(now_ms, kTokenWindowMs)) {
        engine.minute_tokens.add(minute, tokens);
        if (t > saturating_sub(now_ms, kRateWindowMs)) engine.rate_window.push_back({t, tokens});
    }
}

}  // namespace ambrel
