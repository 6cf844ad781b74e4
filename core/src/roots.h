// The transcript roots built from the options, the transcript file-name rules and session keys.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "agent_kind.h"
#include "tracker_options.h"

namespace ambrel {

// A folder whose transcripts (at any depth) one kind of agent writes.
struct TranscriptRoot {
    std::filesystem::path path{};
    AgentKind kind{};

    friend bool operator==(const TranscriptRoot&, const TranscriptRoot&) = default;
};

// The key of a session: a Claude Code or cowork file's full path, or a Codex file's name alone
// (so a rollout moved between "sessions" and "archived_sessions" stays one session). Paths are
// equal component by component; names byte for byte; a path never equals a name.
struct SessionKey {
    struct Path {
        std::filesystem::path path{};
        friend bool operator==(const Path&, const Path&) = default;
    };
    struct Name {
        std::string name{};
        friend bool operator==(const Name&, const Name&) = default;
    };

    std::variant<Path, Name> value;

    friend bool operator==(const SessionKey&, const SessionKey&) = default;
};

// The roots, in the order in which a changed path is matched to them. Touches no disk.
std::vector<TranscriptRoot> transcript_roots(const TrackerOptions& options);

// Whether the path's file name fits the kind's transcripts (byte for byte; case counts).
bool is_transcript_file(const std::filesystem::path& path, AgentKind kind);

SessionKey session_key(const std::filesystem::path& path, AgentKind kind);

}  // namespace ambrel

template <>
struct std::hash<ambrel::SessionKey> {
    std::size_t operator()(const ambrel::SessionKey& key) const noexcept;
};
