// What the tracker's user hands to it: where to look for transcripts and whether to sample input.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent_kind.h"

namespace ambrel {

struct TrackerOptions {
    // The user's home folder; the Claude Code and Codex roots are looked up under it. May be empty.
    std::filesystem::path home{};
    // Kinds whose transcript roots are dropped.
    std::vector<AgentKind> disabled_kinds{};
    // Extra Claude configuration folders, separated by ",".
    std::optional<std::string> claude_config_dirs{};
    // The Codex home folder, in place of `home` joined with ".codex".
    std::optional<std::filesystem::path> codex_home{};
    // The folder of cowork transcripts, watched unchanged.
    std::optional<std::filesystem::path> cowork_dir{};
    // The tracker's data folder, which holds the evidence file; without it none is read or written.
    std::optional<std::filesystem::path> data_dir{};
    // Sample the last keyboard or mouse input, keep the evidence file and count bucket tokens only
    // near presence minutes.
    bool sample_input = false;
};

}  // namespace ambrel
