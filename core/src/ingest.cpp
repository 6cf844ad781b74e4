// Ingestion: new sessions, the tail reader with its rewrite check, and the chunked line reader.
#include "ingest.h"

#include <algorithm>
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
// complete lines in line order.
void read_lines(IngestContext& io, platform::ReadableFile& file, Engine& engine, const SessionKey& key,
                SessionState& session, std::uint64_t size, std::int64_t now_ms) {
  const std::span<char> buffer =
      io.buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size - session.offset, kReadChunkBytes)));
  const bool codex = session.kind == AgentKind::Codex;
  auto merge_line = [&](std::string_view line) {
    std::optional<ActivityRecord> record =
        codex ? parse_codex_line(line, session.codex) : parse_claude_line(line, engine.seen_outputs, now_ms);
    if (record) merge_record(engine, key, *record, now_ms);
  };
  while (session.offset < size) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - session.offset));
    const std::size_t got = file.read_at(session.offset, buffer.first(wanted));
    if (got == 0) break;  // the end of the file came early, or a read error
    session.offset += got;
    take_lines(std::string_view(buffer.data(), got), session.partial_line, session.skip_to_newline, merge_line);
  }
}

}  // namespace

std::span<char> IngestContext::buffer(std::size_t size) {
  if (size > capacity_) {
    buffer_.reset();
    buffer_.reset(new char[size]);
    capacity_ = size;
  }
  return {buffer_.get(), capacity_};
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
