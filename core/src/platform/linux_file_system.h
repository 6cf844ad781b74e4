// The file system on Linux: readdir with entry types, stat, realpath, pread on non-blocking descriptors.
#pragma once

#include "platform/file_system.h"

namespace ambrel::platform {

// The entries of `folder` as FileSystem::list_folder reports them; shared with the inotify watcher's walk.
std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder);

class LinuxFileSystem final : public FileSystem {
public:
    std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) override;
    std::optional<FileMetadata> metadata(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) override;
    std::unique_ptr<ReadableFile> open_for_reading(const std::filesystem::path& path) override;
    std::optional<std::string> read_file(const std::filesystem::path& path) override;
    bool write_file_atomically(const std::filesystem::path& path, std::string_view content) override;
};

}  // namespace ambrel::platform
