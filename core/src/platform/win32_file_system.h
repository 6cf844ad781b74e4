// The file system on Windows: FindFirstFileExW with attributes and reparse tags, CreateFileW with full sharing,
// positioned ReadFile, GetFinalPathNameByHandleW.
#pragma once

#include <cstdint>

#include "platform/file_system.h"

namespace ambrel::platform {

// The kind of a listed entry from its attributes and its reparse tag (0 when the listing gave none). A symbolic
// link or junction (a tag with the name-surrogate bit) is a link whatever it leads to; a reparse point whose tag
// is unknown is counted as a link too, so it is never followed; other reparse points (cloud placeholders) are
// what their attributes say.
EntryKind kind_of_listed_entry(std::uint32_t attributes, std::uint32_t reparse_tag);

// The entries of `folder` as FileSystem::list_folder reports them; shared with the watcher's walk.
std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder);

class Win32FileSystem final : public FileSystem {
public:
    std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) override;
    std::optional<FileMetadata> metadata(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) override;
    std::unique_ptr<ReadableFile> open_for_reading(const std::filesystem::path& path) override;
    std::optional<std::string> read_file(const std::filesystem::path& path) override;
    bool write_file_atomically(const std::filesystem::path& path, std::string_view content) override;
};

}  // namespace ambrel::platform
