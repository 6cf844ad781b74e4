// The tracker benchmark's measurements, each run in a process of its own so that its memory figures are its own.
// Each prints its figures as "key=value" lines.
#pragma once

#include <cstddef>
#include <filesystem>

namespace ambrel::bench {

// The first scan of `home` on one core: bytes read and time until the first publication, peak memory.
void measure_scan(const std::filesystem::path& home);

// A tracker over many known sessions: memory after the first scan and the process's CPU while nothing changes.
void measure_idle(const std::filesystem::path& home);

// The cost of one loop cycle with nothing to do, and of one rescan over the known sessions.
void measure_cycles(const std::filesystem::path& home);

// How long an appended line takes to reach tracker_snapshot through the real watcher, with `history_ids` message
// ids of the last day already counted.
void measure_latency(const std::filesystem::path& home, std::size_t history_ids);

}  // namespace ambrel::bench
