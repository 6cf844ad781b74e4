// The file system on Linux. Files are opened read-only and non-blocking, and only when they are regular files,
// so a FIFO or device under a transcript name can never stall the caller; Linux has no sharing modes, so an
// open file never stops an agent from writing, renaming or deleting it.
#include "platform/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/clock.h"
#include "platform/unique_fd.h"

namespace ambrel::platform {
namespace {

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::regular;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::symlink;
    return EntryKind::other;
}

std::optional<EntryKind> kind_of_dirent(int folder_fd, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG: return EntryKind::regular;
        case DT_DIR: return EntryKind::folder;
        case DT_LNK: return EntryKind::symlink;
        case DT_UNKNOWN: break;  // some file systems leave the type out of the listing
        default: return EntryKind::other;
    }
    struct stat st {};
    if (fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return kind_of_mode(st.st_mode);
}

// Opens `path` for reading only when it names a regular file. The stat before the open keeps devices from
// being opened at all; the fstat after it closes the gap in which the path could have been replaced.
UniqueFd open_regular_file(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return fd;
}

class LinuxReadableFile final : public ReadableFile {
public:
    explicit LinuxReadableFile(UniqueFd fd) : fd_(std::move(fd)) {}

    std::size_t read_at(std::uint64_t position, std::span<char> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            if (position + done > static_cast<std::uint64_t>(LLONG_MAX)) break;
            const ssize_t got =
                pread(fd_.get(), into.data() + done, into.size() - done, static_cast<off_t>(position + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    UniqueFd fd_;
};

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t put = write(fd, content.data(), content.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (const auto kind = kind_of_dirent(dirfd(dir), *entry)) entries.push_back({std::string(name), *kind});
    }
    const bool failed = errno != 0;
    closedir(dir);
    if (failed) return std::nullopt;
    return entries;
}

std::optional<std::vector<FolderEntry>> LinuxFileSystem::list_folder(const std::filesystem::path& folder) {
    return list_folder_entries(folder);
}

std::optional<FileMetadata> LinuxFileSystem::metadata(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileMetadata{static_cast<std::uint64_t>(st.st_size), unix_ms(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                        kind_of_mode(st.st_mode)};
}

std::optional<std::filesystem::path> LinuxFileSystem::canonical_path(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::filesystem::path result(resolved);
    std::free(resolved);
    return result;
}

std::unique_ptr<ReadableFile> LinuxFileSystem::open_for_reading(const std::filesystem::path& path) {
    UniqueFd fd = open_regular_file(path);
    if (!fd) return nullptr;
    return std::make_unique<LinuxReadableFile>(std::move(fd));
}

std::optional<std::string> LinuxFileSystem::read_file(const std::filesystem::path& path) {
    const UniqueFd fd = open_regular_file(path);
    if (!fd) return std::nullopt;
    std::string content;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(chunk, static_cast<std::size_t>(got));
    }
}

bool LinuxFileSystem::write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    if (!path.has_filename()) return false;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    // A hidden, unique name beside the target, so the rename stays within one file system and two writers
    // never share a temporary file.
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return false;
    bool written = write_all(fd.get(), content) && fsync(fd.get()) == 0;
    written = ::close(fd.release()) == 0 && written;
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace ambrel::platform
