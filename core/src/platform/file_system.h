// The tracker's view of the file system: folder listings, metadata, canonical paths and positioned reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::platform {

enum class EntryKind {
    regular,  // an ordinary file
    folder,
    symlink,  // a symbolic link, whatever it leads to; only a listing reports it
    other,    // a FIFO, socket or device
};

// One entry of a folder listing, with its kind as the listing itself reports it (links not followed).
struct FolderEntry {
    std::string name;  // the entry's name as bytes, not necessarily valid UTF-8 (on Windows: UTF-8)
    EntryKind kind;
};

// The path of a listed entry: `folder` joined with the entry's name, taken as the listing gave it (bytes on Linux,
// UTF-8 from the UTF-16 name on Windows).
inline std::filesystem::path entry_path(const std::filesystem::path& folder, const FolderEntry& entry) {
    return folder / std::filesystem::path(std::u8string(entry.name.begin(), entry.name.end()));
}

// What a metadata query reports of a file, links followed.
struct FileMetadata {
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;  // last modification as Unix milliseconds, 0 before 1970
    EntryKind kind = EntryKind::regular;

    bool is_regular() const { return kind == EntryKind::regular; }
    bool is_folder() const { return kind == EntryKind::folder; }
};

// A regular file opened for reading. Other processes may append to, truncate, rename or delete it meanwhile;
// every read goes to the file as it is at that moment.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // Reads up to into.size() bytes starting at `position` into the caller's buffer and returns how many were
    // read: fewer at the end of the file or when a read error stopped it, 0 at or past the end. Blocks only for
    // the disk. One thread at a time.
    virtual std::size_t read_at(std::uint64_t position, std::span<char> into) = 0;
};

// Every call may come from any thread and blocks only for the disk; failures are results, never exceptions.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The entries of `folder` (following a link that names the folder itself), without "." and "..", in the
    // order the system yields them; an entry whose kind cannot be read is left out. Nothing when the folder
    // cannot be listed.
    virtual std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) = 0;

    // The metadata of `path`, links followed; nothing when it cannot be read (missing, a dangling link, ...).
    virtual std::optional<FileMetadata> metadata(const std::filesystem::path& path) = 0;

    // The absolute path with every link, "." and ".." resolved (realpath); nothing when `path` does not exist.
    virtual std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) = 0;

    // Opens `path` (links followed) for positioned reads, only when it is a regular file: a FIFO or device of
    // any name is refused without blocking. Nothing when it cannot be opened.
    virtual std::unique_ptr<ReadableFile> open_for_reading(const std::filesystem::path& path) = 0;

    // The whole content of the regular file `path`; nothing when it cannot be read.
    virtual std::optional<std::string> read_file(const std::filesystem::path& path) = 0;

    // Replaces the content of `path` with `content`: creates the missing parent folders, writes a new file
    // beside it and renames that into place, so the file holds the old content or the new, never a part.
    // Returns whether the new content is in place; on failure the old file is untouched.
    virtual bool write_file_atomically(const std::filesystem::path& path, std::string_view content) = 0;
};

}  // namespace ambrel::platform
