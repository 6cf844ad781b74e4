// Generates a home folder of agent transcripts for the tracker benchmark: Claude Code projects and Codex
// rollouts, dated relative to now, with file times that make half of it recent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ambrel::bench {

struct HomeCorpus {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    // The files modified in the last 24 hours, which a first scan reads, and their size.
    std::vector<std::filesystem::path> recent_files;
    std::uint64_t recent_bytes = 0;
};

// About `total_bytes` of transcripts under `home`, half of them (by size) modified in the last day; among the
// recent ones a few large files that span three days, so the first scan reads only their last day.
HomeCorpus generate_home(const std::filesystem::path& home, std::uint64_t total_bytes, std::int64_t now_ms);

// `count` small recent Claude Code sessions spread over a hundred projects.
HomeCorpus generate_sessions(const std::filesystem::path& home, std::size_t count, std::int64_t now_ms);

}  // namespace ambrel::bench
