// Turning one transcript line into at most one ActivityRecord, for each agent's line format.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "activity_record.h"
#include "json.h"
#include "timestamp.h"

namespace ambrel {

// A Claude Code or cowork line. Output counts are de-duplicated through `seen_outputs`, since one
// message stands on several lines with its count so far and a line may be read twice.
std::optional<ActivityRecord> parse_claude_line(std::string_view line, SeenOutputs& seen_outputs, std::int64_t now_ms);

// A Codex rollout line. Cumulative totals become increments, and history copied from a parent
// session counts nothing, through the file's `codex` fields.
std::optional<ActivityRecord> parse_codex_line(std::string_view line, CodexFields& codex);

// How much `count` adds under the message key (id, request_id, part): its growth over the largest
// count seen, or the whole count when both ids are empty.
std::uint64_t output_token_delta(std::string_view id, std::string_view request_id, std::string_view part,
                                 std::uint64_t count, SeenOutputs& seen_outputs, std::int64_t first_seen_ms);

// Whether a Codex session meta's payload belongs to a forked or sub-agent rollout.
bool is_subagent_session(const std::optional<json::Value>& payload);

// Whether a Codex turn attribution says a person started the turn.
bool is_human_turn(const std::optional<json::Value>& attribution);

}  // namespace ambrel
