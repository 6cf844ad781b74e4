// The scan pass: puts the root folders under watch and walks them for transcripts, the safety net behind the
// file watcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "engine.h"
#include "ingest.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/file_watcher.h"
#include "roots.h"

namespace ambrel {

inline constexpr std::int64_t kRecentFileAgeMs = 86'400'000;

// The roots put under watch so far; an entry is never removed, even when its folder goes away.
struct WatchedRoots {
    // The root paths, as configured, whose watch succeeded.
    std::set<std::filesystem::path> watched{};
    // For each of them, in watch order, its canonical path with the root's kind.
    std::vector<TranscriptRoot> watched_roots{};
};

// Appends every transcript file under `folder`, at any depth, depth first in listing order. Links are not
// followed; a folder or entry that cannot be read is passed over silently.
void walk_transcripts(platform::FileSystem& files, const std::filesystem::path& folder, AgentKind kind,
                      std::vector<std::filesystem::path>& out);

// One scan pass over the roots that exist now: puts each under watch once (when there is a watcher), reads
// what known files gained and takes up new files. At the first pass (`initial`) a new file is read from its
// start only when modified in the last 24 hours; later passes read every new file from its start.
void scan_roots(IngestContext& io, const platform::WallClock& wall_clock, const std::vector<TranscriptRoot>& roots,
                platform::FileWatcher* watcher, Engine& engine, WatchedRoots& watched, bool initial);

}  // namespace ambrel
