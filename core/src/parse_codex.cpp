// The Codex rollout line parser: token totals to increments, and replayed parent history skipped.
#include <algorithm>
#include <array>
#include <string>

#include "arith.h"
#include "parse.h"
#include "parse_common.h"
#include "text.h"

namespace ambrel {
namespace {

// The keys whose string values this parser reads the text of, at any depth.
constexpr std::array<std::string_view, 8> kStringKeys = {
    "timestamp", "type", "originator", "forked_from_id", "parent_thread_id", "thread_source", "model", "turn_trigger",
};

// Only the file's first session meta counts.
void read_session_meta(const std::optional<json::Value>& payload, std::optional<std::int64_t> time_ms,
                       CodexFields& codex) {
    if (codex.codex_meta_seen) return;
    codex.codex_meta_seen = true;
    if (is_subagent_session(payload)) {
        std::optional<std::int64_t> start = line_time(json::field(payload, "timestamp"));
        if (!start) start = time_ms;
        codex.codex_fork_start_s = start ? std::optional(floor_div(*start, 1000)) : std::nullopt;
    }
    codex.codex_originator = owned_string(json::field(payload, "originator"));
}

// The output tokens that a token count adds, keeping the cumulative total up to date.
std::uint64_t token_count_delta(const std::optional<json::Value>& info, CodexFields& codex) {
    auto total = json::as_count(json::pointer(info, {"total_token_usage", "output_tokens"}));
    auto last = json::as_count(json::pointer(info, {"last_token_usage", "output_tokens"}));
    bool replaying = codex.codex_fork_start_s.has_value();
    if (!total) return last && !replaying ? *last : 0;

    std::optional<std::uint64_t> previous = codex.codex_total_output;
    codex.codex_total_output = total;
    if (replaying || (previous && *previous == *total)) return 0;
    if (last) return *last;
    if (previous && *total >= *previous) return *total - *previous;
    return 0;
}

bool is_turn_end(std::string_view event) {
    return event == "task_complete" || event == "turn_complete" || event == "task_aborted" || event == "turn_aborted";
}

// A marker key counts when it holds anything but null, an empty text or blanks.
bool marks_subagent(const std::optional<json::Value>& value) {
    if (!json::is_set(value)) return false;
    auto text = json::as_string(value);
    return !text || !trim_white_space(*text).empty();
}

}  // namespace

bool is_subagent_session(const std::optional<json::Value>& payload) {
    return marks_subagent(json::field(payload, "forked_from_id")) ||
           marks_subagent(json::field(payload, "parent_thread_id")) ||
           json::as_string(json::field(payload, "thread_source")) == "subagent" ||
           json::is_set(json::pointer(payload, {"source", "subagent"}));
}

bool is_human_turn(const std::optional<json::Value>& attribution) {
    auto object = json::as_object(attribution);
    if (!object || object->begin() == object->end()) return true;
    if (json::is_set(json::field(*object, "initiating_agent_path"))) return false;
    if (json::is_set(json::field(*object, "parent_turn_id"))) return false;
    auto trigger = json::field(*object, "turn_trigger");
    if (!trigger) return true;
    auto text = json::as_string(trigger);
    if (!text) return true;
    // Lower-casing ASCII letters alone decides the same as full Unicode lower-casing here: the only
    // characters that lower-case into ASCII are U+212A (to "k", in none of the words) and U+0130
    // (to "i" followed by U+0307, which cannot continue a word).
    std::string lower(*text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    constexpr std::array<std::string_view, 5> kAutomatic = {"automation", "heartbeat", "schedule", "cron", "agent"};
    return std::none_of(kAutomatic.begin(), kAutomatic.end(),
                        [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::optional<ActivityRecord> parse_codex_line(std::string_view line, CodexFields& codex) {
    json::LineDocument document(line, kStringKeys);
    auto root = json::as_object(document.root());
    if (!root) return std::nullopt;
    enum Top : std::size_t { kTimestamp, kType, kPayload, kTopCount };
    auto top = json::fields(*root, std::array<std::string_view, kTopCount>{"timestamp", "type", "payload"});
    if (!top[kPayload]) return std::nullopt;
    const std::optional<json::Value>& payload = top[kPayload];
    std::optional<std::int64_t> time_ms = line_time(top[kTimestamp]);
    auto type = json::as_string(top[kType]);
    if (!type) return std::nullopt;

    if (*type == "session_meta") {
        read_session_meta(payload, time_ms, codex);
        return std::nullopt;
    }
    if (*type == "turn_context") {
        codex.codex_model = owned_string(json::field(payload, "model"));
        return std::nullopt;
    }

    ActivityRecord record;
    record.time_ms = time_ms;
    record.turn_state = TurnState::Running;
    if (*type == "event_msg") {
        auto event = json::as_string(json::field(payload, "type"));
        if (!event) return std::nullopt;
        bool replaying = codex.codex_fork_start_s.has_value();
        if (*event == "token_count") {
            auto info = json::field(payload, "info");
            if (!json::is_set(info)) return std::nullopt;
            record.output_tokens = token_count_delta(info, codex);
        } else if (*event == "task_started") {
            if (replaying) {
                // The replay goes on until a task starts at or after the fork.
                auto started_at = json::as_number(json::field(payload, "started_at"));
                if (!started_at || *started_at < static_cast<double>(*codex.codex_fork_start_s)) return record;
                codex.codex_fork_start_s.reset();
            }
            auto attribution = json::field(payload, "turn_attribution");
            record.human_prompt = !attribution || is_human_turn(attribution);
        } else if (*event == "user_message") {
            record.human_prompt = !replaying;
        } else if (is_turn_end(*event)) {
            record.turn_state = TurnState::Ended;
        } else {
            return std::nullopt;
        }
    } else if (*type != "response_item") {
        return std::nullopt;
    }
    record.model = codex.codex_model;
    record.surface = codex.codex_originator;
    return record;
}

}  // namespace ambrel
