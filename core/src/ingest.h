// Ingestion: moving what the agents appended to their transcripts into the engine, a file at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "agent_kind.h"
#include "engine.h"
#include "platform/file_system.h"

namespace ambrel {

// The largest single read: 512 KiB, well under the 8 MiB a pass may hold, so that each piece stays in the CPU's
// cache from the read through the line split to the parse (reading is about a third faster than with 8 MiB).
inline constexpr std::size_t kReadChunkBytes = 524'288;
inline constexpr std::size_t kFingerprintBytes = 64;

// What ingestion reads with, owned by the tracker thread: the file system and the one read buffer that every
// pass reuses, so reading allocates nothing per file.
class IngestContext {
public:
    explicit IngestContext(platform::FileSystem& files) : files(files) {}

    // At least `size` bytes, valid until the next call, whose first `keep` bytes are those of the previous buffer.
    std::span<char> buffer(std::size_t size, std::size_t keep = 0);
    // Gives back a buffer that grew well past the read chunk for a long line.
    void release_large_buffer();

    platform::FileSystem& files;

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

// Handles one changed or newly found transcript: creates its session the first time (read from the start when
// `live`, else only from its present end on) and reads what is new.
void ingest_path(IngestContext& io, Engine& engine, const std::filesystem::path& path, AgentKind kind, bool live,
                 std::int64_t now_ms);

// Reads the complete lines added to a known session's file since its offset, after checking that the file was not
// rewritten meanwhile, and merges their records. Bytes written after the pass began are left for the next one.
void tail_read(IngestContext& io, Engine& engine, const std::filesystem::path& path, AgentKind kind,
               std::int64_t now_ms);

// The same two, for a caller that has just read the file's metadata (links followed).
void ingest_path(IngestContext& io, Engine& engine, const std::filesystem::path& path, AgentKind kind, bool live,
                 std::int64_t now_ms, const platform::FileMetadata& metadata);
void tail_read(IngestContext& io, Engine& engine, const std::filesystem::path& path, AgentKind kind,
               std::int64_t now_ms, const platform::FileMetadata& metadata);

}  // namespace ambrel
