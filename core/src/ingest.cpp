// Ingestion: new sessions, the tail reader with its rewrite check, and the chunked line reader.
#include "ingest.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "ingest_catch_up.h"
#include "ingest_lines.h"
#include "ingest_window.h"
#include "parse.h"
#include "roots.h"

namespace ambrel {
namespace {

// The last "\n" of the bytes, or nullptr; glibc's memrchr where there is one.
const char* last_line_feed(const char* bytes, std::size_t size) {
#ifdef __GLIBC__
    return static_cast<const char*>(memrchr(bytes, '\n', size));
#else
    const std::size_t at = std::string_view(bytes, size).rfind('\n');
    return at == std::string_view::npos ? nullptr : bytes + at;
#endif
}

namespace fs = std::filesystem;

// Whether a session keyed by file name (a Codex rollout) is read through `path`. A rollout moved to the
// archive is followed; while its stored path still exists, a second file of the same name is not read.
bool reads_through(platform::FileSystem& files, const SessionKey& key, SessionState& session, const fs::path& path) {
    if (!std::holds_alternative<SessionKey::Name>(key.value) || session.path == path) return true;
    const auto given = files.canonical_path(path);
    const auto stored = files.canonical_path(session.path);
    if (given && stored && *given == *stored) return true;
    if (files.metadata(session.path)) return false;
    session.path = path;
    return true;
}

bool is_rewritten(platform::ReadableFile& file, const SessionState& session, std::uint64_t size) {
    if (size < session.offset) return true;
    if (session.fingerprint.empty()) return false;
    return read_tail_bytes(file, session.offset, session.fingerprint.size()) != session.fingerprint;
}

// Starts the session over from the file's beginning; tokens counted before are not counted again.
void reset(SessionState& session) {
    session.offset = 0;
    std::string().swap(session.partial_line);
    session.skip_to_newline = false;
    session.fingerprint.clear();
    session.codex = CodexFields{};
    session.token_cutoff_ms = session.last_token_ms;
}

// Reads the file from the session's offset up to `size`, a chunk at a time, and merges the records of the
// complete lines in line order. The line in progress stays at the front of the buffer, so that its bytes are copied
// at most once more however many reads it spans.
void read_lines(IngestContext& io, platform::ReadableFile& file, Engine& engine, const SessionKey& key,
                SessionState& session, std::uint64_t size, std::int64_t now_ms) {
    const bool codex = session.kind == AgentKind::Codex;
    auto merge_line = [&](std::string_view line) {
        std::optional<ActivityRecord> record =
            codex ? parse_codex_line(line, session.codex) : parse_claude_line(line, engine.seen_outputs, now_ms);
        if (record) merge_record(engine, key, *record, now_ms);
    };
    bool skip = session.skip_to_newline;
    std::size_t pending = session.partial_line.size();
    std::span<char> buffer = io.buffer(pending);
    std::copy(session.partial_line.begin(), session.partial_line.end(), buffer.begin());
    if (session.partial_line.capacity() > kKeptLineCapacity) {
        std::string().swap(session.partial_line);
    } else {
        session.partial_line.clear();
    }
    while (session.offset < size) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkBytes, size - session.offset));
        buffer = io.buffer(pending + wanted, pending);
        const std::size_t got = file.read_at(session.offset, buffer.subspan(pending, wanted));
        if (got == 0) break;  // the end of the file came early, or a read error
        session.offset += got;
        const char* fresh = buffer.data() + pending;
        const char* feed = last_line_feed(fresh, got);
        if (feed == nullptr) {
            // A given-up line is not kept; a line past the limit is given up.
            pending = skip ? 0 : pending + got;
            if (pending > kLineLimitBytes) {
                pending = 0;
                skip = true;
            }
            continue;
        }
        const std::size_t complete = static_cast<std::size_t>(feed - buffer.data()) + 1;
        std::string no_rest;
        take_lines(std::string_view(buffer.data(), complete), no_rest, skip, merge_line);
        pending = pending + got - complete;
        std::memmove(buffer.data(), buffer.data() + complete, pending);
    }
    session.partial_line.assign(buffer.data(), pending);
    session.skip_to_newline = skip;
    io.release_large_buffer();
}

}  // namespace

std::span<char> IngestContext::buffer(std::size_t size, std::size_t keep) {
    if (size > capacity_) {
        // Grown at least twofold, so that a long line read a chunk at a time is moved only a few times.
        const std::size_t capacity = std::max(size, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        std::copy_n(buffer_.get(), std::min(keep, capacity_), grown.get());
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    return {buffer_.get(), capacity_};
}

void IngestContext::release_large_buffer() {
    if (capacity_ <= 2 * kReadChunkBytes) return;
    buffer_.reset();
    capacity_ = 0;
}

void ingest_path(IngestContext& io, Engine& engine, const fs::path& path, AgentKind kind, bool live,
                 std::int64_t now_ms) {
    if (const auto metadata = io.files.metadata(path)) ingest_path(io, engine, path, kind, live, now_ms, *metadata);
}

void ingest_path(IngestContext& io, Engine& engine, const fs::path& path, AgentKind kind, bool live,
                 std::int64_t now_ms, const platform::FileMetadata& metadata) {
    SessionKey key = session_key(path, kind);
    if (engine.sessions.contains(key)) {
        tail_read(io, engine, path, kind, now_ms, metadata);
        return;
    }
    SessionState session;
    session.path = path;
    session.kind = kind;
    session.offset = live ? 0 : metadata.size;
    engine.sessions.emplace(std::move(key), std::move(session));
    if (live) tail_read(io, engine, path, kind, now_ms, metadata);
}

void tail_read(IngestContext& io, Engine& engine, const fs::path& path, AgentKind kind, std::int64_t now_ms) {
    if (const auto metadata = io.files.metadata(path)) tail_read(io, engine, path, kind, now_ms, *metadata);
}

void tail_read(IngestContext& io, Engine& engine, const fs::path& path, AgentKind kind, std::int64_t now_ms,
               const platform::FileMetadata& metadata) {
    // The size seen now bounds this pass.
    const std::uint64_t size = metadata.size;
    const SessionKey key = session_key(path, kind);
    const auto found = engine.sessions.find(key);
    if (found == engine.sessions.end()) return;
    SessionState& session = found->second;
    if (!reads_through(io.files, key, session, path)) return;

    const auto file = io.files.open_for_reading(path);
    if (!file) return;
    if (is_rewritten(*file, session, size)) reset(session);
    if (session.offset == 0 && size >= kCatchUpThresholdBytes) catch_up(*file, engine, key, session, size, now_ms);
    if (session.offset >= size) return;

    read_lines(io, *file, engine, key, session, size, now_ms);
    session.fingerprint = read_tail_bytes(*file, session.offset, kFingerprintBytes).value_or(std::string());
}

}  // namespace ambrel
