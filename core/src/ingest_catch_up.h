// The catch-up search: where to start reading a large transcript met for the first time, so that history
// older than the score window is never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine.h"
#include "platform/file_system.h"

namespace ambrel {

inline constexpr std::uint64_t kCatchUpThresholdBytes = 4'194'304;  // 4 MiB
inline constexpr std::uint64_t kCatchUpSpanBytes = 1'048'576;       // 1 MiB

// A line a probe found with a readable time.
struct ProbeHit {
    std::int64_t time_ms{};
    std::uint64_t line_start{};
};

// The first complete line that starts after `position` and before `end`, within `window` bytes read from
// `position`, whose "timestamp" text parses; none when there is no such line.
std::optional<ProbeHit> probe_time(platform::ReadableFile& file, std::uint64_t position, std::uint64_t end,
                                   std::size_t window);

// The start of a line dated before `target_ms` that lies less than the span before the lines written from
// `target_ms` on, when the file's lines are in time order; 0 when no such line is found.
std::uint64_t find_catch_up_start(platform::ReadableFile& file, std::uint64_t size, std::int64_t target_ms);

// A Codex file's first line, read in growing windows of at most 4 MiB; none when it has no line feed there.
std::optional<std::string> read_first_line(platform::ReadableFile& file);

// For a session about to be read from offset 0 of a file of `size` bytes (at least the threshold): moves its
// offset to the search's start and, for Codex, first takes what the file's first line says.
void catch_up(platform::ReadableFile& file, Engine& engine, const SessionKey& key, SessionState& session,
              std::uint64_t size, std::int64_t now_ms);

}  // namespace ambrel
