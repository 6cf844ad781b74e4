// What a transcript line tells the engine, and the state the line parsers keep between lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "seen_outputs.h"

namespace ambrel {

// The state of a session's current turn.
enum class TurnState : std::uint8_t {
    Running = 0,  // the agent is working on a turn
    Ended = 1,    // the turn ended
    None = 2,     // no turn seen yet, or the line says nothing about it
};

// What one transcript line adds.
struct ActivityRecord {
    std::optional<std::int64_t> time_ms{};  // the line's time, Unix ms
    std::optional<std::string> model{};
    std::optional<std::string> surface{};  // Claude Code's entry point, Codex's originator
    std::uint64_t output_tokens = 0;       // new output tokens of this line
    bool human_prompt = false;             // a person prompted the agent
    TurnState turn_state = TurnState::None;

    friend bool operator==(const ActivityRecord&, const ActivityRecord&) = default;
};

// What the Codex parser remembers of one rollout file.
struct CodexFields {
    // The cumulative output-token total of the last token count that carried one.
    std::optional<std::uint64_t> codex_total_output{};
    // Present while a forked or sub-agent rollout replays its parent's history: the fork's start.
    std::optional<std::int64_t> codex_fork_start_s{};
    // The model named by the last turn context.
    std::optional<std::string> codex_model{};
    // The originator named by the file's session meta.
    std::optional<std::string> codex_originator{};
    // The file's first session meta has been handled.
    bool codex_meta_seen = false;

    friend bool operator==(const CodexFields&, const CodexFields&) = default;
};

}  // namespace ambrel
