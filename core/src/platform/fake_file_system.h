// An in-memory file system for tests, with links, special files, truncation and injected failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace ambrel::platform {

// Behaves as the Linux file system does where the tracker can tell: listings report links without following
// them, metadata and opens follow links, an open file keeps reading its content after the path is removed or
// replaced and sees truncation and appends at once. Relative paths are taken from "/". Listings are in name
// order. Every method is safe to call from any thread, so a test may write while another thread reads.
class FakeFileSystem final : public FileSystem {
public:
    // Modifications are stamped with `clock`'s time when one is given, else with 0.
    explicit FakeFileSystem(const WallClock* clock = nullptr);

    std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) override;
    std::optional<FileMetadata> metadata(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) override;
    std::unique_ptr<ReadableFile> open_for_reading(const std::filesystem::path& path) override;
    std::optional<std::string> read_file(const std::filesystem::path& path) override;
    bool write_file_atomically(const std::filesystem::path& path, std::string_view content) override;

    // Test set-up. Missing parent folders are created; a path that cannot be set up (a missing file to append
    // to, a parent that is a file) throws std::logic_error, as it is a mistake in the test.
    void add_folder(const std::filesystem::path& folder);
    void write_file(const std::filesystem::path& path, std::string_view content);  // creates or replaces content
    void append_file(const std::filesystem::path& path, std::string_view content);
    void truncate_file(const std::filesystem::path& path, std::uint64_t size);
    void set_modified_ms(const std::filesystem::path& path, std::int64_t modified_ms);
    void add_symlink(const std::filesystem::path& link, const std::filesystem::path& target);
    void add_special_file(const std::filesystem::path& path);  // a FIFO or device
    void remove(const std::filesystem::path& path);            // a folder goes with everything in it
    void rename(const std::filesystem::path& from, const std::filesystem::path& to);

    // Failures. An unreadable entry can still be seen in listings and by metadata, but cannot be listed,
    // opened or read; a read-only folder takes no new or replaced file; reads of a file stop at `position`, as
    // a read error would stop them.
    void set_unreadable(const std::filesystem::path& path, bool unreadable);
    void set_read_only(const std::filesystem::path& folder, bool read_only);
    void fail_reads_from(const std::filesystem::path& path, std::uint64_t position);

    // Inspection: the content of a regular file (links followed), and how many write_file_atomically calls
    // succeeded for a path (as given, made absolute).
    std::optional<std::string> contents(const std::filesystem::path& path) const;
    std::size_t atomic_writes(const std::filesystem::path& path) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ambrel::platform
