// The Claude Code (and cowork) line parser and its output-token de-duplication.
#include <string>

#include "arith.h"
#include "parse.h"
#include "parse_common.h"

namespace ambrel {
namespace {

// A line becomes a document whose top-level fields are fetched together, and its type then picks
// the route. A user line marks the turn running and is tested for being a person's prompt; an
// assistant line gives the model, the turn state and the output tokens not counted before. Other
// lines give no record. The one state carried between lines is the caller's `seen_outputs`, so an
// assistant line's token count depends on what was parsed earlier with the same map.
constexpr char kUnitSeparator = '\x1f';

// Content that is not an array, such as a plain text prompt, holds no tool result.
bool has_tool_result(const std::optional<json::Value>& content) {
    auto items = json::as_array(content);
    if (!items) return false;
    for (json::Value item : *items) {
        if (json::as_string(json::field(item, "type")) == "tool_result") return true;
    }
    return false;
}

// These values index both `kTopKeys` and `TopFields`, so the enumerators and the key strings must
// stay in the same order.
enum Top : std::size_t {
    kTimestamp,
    kEntrypoint,
    kType,
    kMessage,
    kRequestId,
    kToolUseResult,
    kToolUseResultSnake,
    kIsMeta,
    kIsSidechain,
    kIsCompactSummary,
    kOrigin,
    kPromptSource,
    kTopCount
};
constexpr std::array<std::string_view, kTopCount> kTopKeys = {
    "timestamp",       "entrypoint", "type",        "message",          "requestId", "toolUseResult",
    "tool_use_result", "isMeta",     "isSidechain", "isCompactSummary", "origin",    "promptSource",
};

using TopFields = std::array<std::optional<json::Value>, kTopCount>;

// The keys whose string values this parser reads the text of, at any depth.
constexpr std::array<std::string_view, 9> kStringKeys = {
    "timestamp", "entrypoint", "type", "requestId", "promptSource", "kind", "model", "stop_reason", "id",
};

// Whether a user line is a person's prompt: the first check that applies decides.
bool is_human_prompt(const TopFields& top) {
    // Presence decides here; the value is not looked at.
    if (top[kToolUseResult] || top[kToolUseResultSnake]) return false;
    if (json::is_true(top[kIsMeta]) || json::is_true(top[kIsSidechain]) || json::is_true(top[kIsCompactSummary])) {
        return false;
    }
    if (has_tool_result(json::field(top[kMessage], "content"))) return false;
    // A string kind settles the matter alone, so `promptSource` counts only without one.
    if (auto kind = json::as_string(json::field(top[kOrigin], "kind"))) return *kind == "human";
    // A missing source compares unequal to "system" and so counts as a person's prompt.
    return json::as_string(top[kPromptSource]) != "system";
}

// The model, turn state and new output tokens of an assistant line.
void read_assistant(const TopFields& top, ActivityRecord& record, SeenOutputs& seen_outputs, std::int64_t now_ms) {
    enum Msg : std::size_t { kModel, kStopReason, kId, kUsage, kMsgCount };
    constexpr std::array<std::string_view, kMsgCount> kMessageKeys = {"model", "stop_reason", "id", "usage"};
    std::array<std::optional<json::Value>, kMsgCount> message{};
    auto message_object = json::as_object(top[kMessage]);
    if (message_object) message = json::fields(*message_object, kMessageKeys);

    if (auto model = json::as_string(message[kModel])) {
        // Returning here leaves model and tokens unset, so `merge_record` keeps the session's
        // earlier model.
        if (*model == "<synthetic>") {
            record.turn_state = TurnState::Ended;
            return;
        }
        record.model = std::string(*model);
    }

    record.turn_state = TurnState::Running;
    // Without a stop reason the turn stays running, as it does when a tool call or a pause will be
    // followed by more.
    if (auto stop = json::as_string(message[kStopReason]); stop && *stop != "tool_use" && *stop != "pause_turn") {
        record.turn_state = TurnState::Ended;
    }

    std::string_view id = json::as_string(message[kId]).value_or("");
    std::string_view request_id = json::as_string(top[kRequestId]).value_or("");
    std::int64_t first_seen_ms = record.time_ms.value_or(now_ms);

    const auto& usage = message[kUsage];
    std::uint64_t tokens =
        output_token_delta(id, request_id, "", json::as_count(json::field(usage, "output_tokens")).value_or(0),
                           seen_outputs, first_seen_ms);
    if (auto iterations = json::as_array(json::field(usage, "iterations"))) {
        std::uint64_t advisor = 0;
        for (json::Value entry : *iterations) {
            if (json::as_string(json::field(entry, "type")) != "advisor_message") continue;
            // The number advances on advisor entries only, so entries of other types between them
            // do not shift the keys: advisor, other, advisor gives advisor0 and advisor1. The
            // leading separator keeps these keys apart from the message's own, whose part is
            // empty.
            std::string part = std::string(1, kUnitSeparator) + "advisor" + std::to_string(advisor++);
            std::uint64_t count = json::as_count(json::field(entry, "output_tokens")).value_or(0);
            tokens =
                saturating_add(tokens, output_token_delta(id, request_id, part, count, seen_outputs, first_seen_ms));
        }
    }
    record.output_tokens = tokens;
}

}  // namespace

std::uint64_t output_token_delta(std::string_view id, std::string_view request_id, std::string_view part,
                                 std::uint64_t count, SeenOutputs& seen_outputs, std::int64_t first_seen_ms) {
    // A zero count leaves no entry behind.
    if (count == 0) return 0;
    // With no id to recognise a repeat by, the same line read twice counts twice.
    if (id.empty() && request_id.empty()) return count;
    std::string key;
    key.reserve(id.size() + 1 + request_id.size() + part.size());
    key.append(id).append(1, kUnitSeparator).append(request_id).append(part);
    // An existing entry keeps its largest count and first-seen time; a new one starts at 0, so its
    // first count is added whole.
    auto entry = seen_outputs.try_emplace(std::move(key), SeenOutput{0, first_seen_ms}).first;
    SeenOutput& seen = entry->second;
    // Counts of 5, 12, 12 and 9 under one key add 5, 7, 0 and 0: together the largest, 12.
    if (count <= seen.largest) return 0;
    std::uint64_t delta = count - seen.largest;
    seen.largest = count;
    return delta;
}

std::optional<ActivityRecord> parse_claude_line(std::string_view line, SeenOutputs& seen_outputs, std::int64_t now_ms) {
    // A key whose string text is read below must be in `kStringKeys`.
    json::LineDocument document(line, kStringKeys);
    auto root = json::as_object(document.root());
    if (!root) return std::nullopt;
    TopFields top = json::fields(*root, kTopKeys);

    auto type = json::as_string(top[kType]);
    bool user = type == "user";
    // An assistant line needs a message; a user line gives a record even without one.
    if (!user && !(type == "assistant" && top[kMessage])) return std::nullopt;

    ActivityRecord record;
    record.time_ms = line_time(top[kTimestamp]);
    record.surface = owned_string(top[kEntrypoint]);
    if (user) {
        record.turn_state = TurnState::Running;
        record.human_prompt = is_human_prompt(top);
    } else {
        read_assistant(top, record, seen_outputs, now_ms);
    }
    return record;
}

}  // namespace ambrel
