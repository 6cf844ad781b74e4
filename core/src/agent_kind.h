// The coding agents whose transcripts the tracker reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace ambrel {

enum class AgentKind : std::uint8_t {
    ClaudeCode = 0,
    Cowork = 1,
    Codex = 2,
};

// The kind's name toward the page.
constexpr std::string_view tool_name(AgentKind kind) {
    switch (kind) {
        case AgentKind::ClaudeCode: return "claude-code";
        case AgentKind::Cowork: return "cowork";
        case AgentKind::Codex: return "codex";
    }
    return "codex";
}

}  // namespace ambrel
