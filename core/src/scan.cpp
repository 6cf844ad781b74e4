// The scan pass and the walk of a root folder for transcript files.
#include "scan.h"

#include <optional>
#include <utility>

#include "arith.h"
#include "tracker_roots.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// A root whose watch fails is not recorded, so a later pass tries it again; one that succeeded is
// skipped before the watcher is asked.
void watch_root(platform::FileSystem& files, platform::FileWatcher& watcher, const TranscriptRoot& root,
                WatchedRoots& watched) {
    if (watched.watched.contains(root.path) || !watcher.watch_recursive(root.path)) return;
    watched.watched.insert(root.path);
    if (auto canonical = files.canonical_path(root.path)) watched.watched_roots.push_back({*canonical, root.kind});
}

}  // namespace

void walk_transcripts(platform::FileSystem& files, const fs::path& folder, AgentKind kind, std::vector<fs::path>& out) {
    // An explicit stack of open listings keeps the order of a recursive walk without its depth on the call stack.
    struct Listing {
        fs::path folder;
        std::vector<platform::FolderEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Listing> open;
    auto enter = [&](fs::path path) {
        if (auto entries = files.list_folder(path)) open.push_back({std::move(path), std::move(*entries)});
    };
    enter(folder);
    while (!open.empty()) {
        Listing& listing = open.back();
        if (listing.next == listing.entries.size()) {
            open.pop_back();
            continue;
        }
        // The index moves on before a subfolder is entered, so this listing resumes with the next
        // entry once the subfolder's listing is popped.
        const platform::FolderEntry& entry = listing.entries[listing.next++];
        // The path is built as its own value first: entering a folder can grow the stack and move
        // its listings, after which `listing` and `entry` must not be used.
        fs::path path = platform::entry_path(listing.folder, entry);
        switch (entry.kind) {
            case platform::EntryKind::symlink: break;
            case platform::EntryKind::folder: enter(std::move(path)); break;
            default:
                if (is_transcript_file(path, kind)) out.push_back(std::move(path));
                break;
        }
    }
}

void scan_roots(IngestContext& io, const platform::WallClock& wall_clock, const std::vector<TranscriptRoot>& roots,
                platform::FileWatcher* watcher, Engine& engine, WatchedRoots& watched, bool initial) {
    const std::int64_t now_ms = wall_clock.now_ms();
    const std::int64_t recent_after_ms = saturating_sub(now_ms, kRecentFileAgeMs);
    std::vector<fs::path> found;
    for (const TranscriptRoot& root : roots) {
        if (!names_folder(io.files, root.path)) continue;
        // The watch goes up before the walk, so that a file added while the walk runs can still be
        // reported by the watcher.
        if (watcher != nullptr) watch_root(io.files, *watcher, root, watched);
        found.clear();
        walk_transcripts(io.files, root.path, root.kind, found);
        for (const fs::path& file : found) {
            const auto metadata = io.files.metadata(file);
            if (!metadata) continue;
            // A Codex key is the file name alone, so a rollout already known from "sessions" goes
            // to tail_read when it is met under "archived_sessions".
            if (engine.sessions.contains(session_key(file, root.kind))) {
                tail_read(io, engine, file, root.kind, now_ms, *metadata);
            } else {
                // The limit itself is excluded: with now at 100,000,000 ms it is 13,600,000, so a
                // new file modified at exactly that time is not live in the first pass.
                const bool live = !initial || metadata->modified_ms > recent_after_ms;
                ingest_path(io, engine, file, root.kind, live, now_ms, *metadata);
            }
        }
    }
}

}  // namespace ambrel
