// The file system on Windows. Files are opened with sharing for read, write and delete, so an agent may go on
// appending to, truncating, renaming or deleting a transcript while it is read; only regular files on a disk are
// read, so a pipe or device under a transcript name is refused. Paths go to the wide calls with the "\\?\"
// prefix, which lifts the MAX_PATH limit and keeps names like "NUL.jsonl" from naming devices.
#include "platform/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <system_error>

#include "platform/win32_handle.h"
#include "platform/win32_text.h"

namespace ambrel::platform {
namespace {

constexpr DWORD kFullSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::uint64_t join_halves(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Opens `path` with links followed, for its attributes only (folders too).
UniqueHandle open_for_attributes(const std::filesystem::path& path, DWORD flags = 0) {
    return UniqueHandle(CreateFileW(long_path(path).c_str(), FILE_READ_ATTRIBUTES, kFullSharing, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// The reparse tag of the entry itself, asked of the entry when the listing did not give it; 0 when unknown.
std::uint32_t reparse_tag_of(const std::filesystem::path& entry) {
    const UniqueHandle handle = open_for_attributes(entry, FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!handle || !GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info)) return 0;
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
}

// Opens `path` (links followed) for positioned reads when it is a regular file on a disk. What names a device
// (such as "NUL" or a pipe) is refused before any open, since opening one may wait; the checks after the open
// close the gap in which the path could have been replaced.
UniqueHandle open_regular_file(const std::filesystem::path& path) {
    if (path.empty()) return {};
    const std::wstring name = long_path(path);
    if (name.starts_with(L"\\\\.\\")) return {};
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        return {};
    }
    UniqueHandle file(
        CreateFileW(name.c_str(), GENERIC_READ, kFullSharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {};
    }
    return file;
}

// Reads up to `size` bytes at `position`; 0 at the end or on an error.
std::size_t read_once(HANDLE file, std::uint64_t position, char* into, std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file, into, wanted, &got, &at)) return 0;  // ERROR_HANDLE_EOF past the end
    return got;
}

class Win32ReadableFile final : public ReadableFile {
public:
    explicit Win32ReadableFile(UniqueHandle file) : file_(std::move(file)) {}

    std::size_t read_at(std::uint64_t position, std::span<char> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            if (position + done > static_cast<std::uint64_t>(LLONG_MAX)) break;
            const std::size_t got = read_once(file_.get(), position + done, into.data() + done, into.size() - done);
            if (got == 0) break;
            done += got;
        }
        return done;
    }

private:
    UniqueHandle file_;
};

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        DWORD put = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        if (!WriteFile(file, content.data(), size, &put, nullptr) || put == 0) return false;
        content.remove_prefix(put);
    }
    return true;
}

// A new, empty file beside `target` under a hidden-looking unique name; nothing when none can be made.
std::optional<std::filesystem::path> create_temporary_beside(const std::filesystem::path& target, UniqueHandle& file) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring unique =
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter.fetch_add(1));
        std::filesystem::path temp = folder / (L"." + target.filename().wstring() + L"." + unique);
        file = UniqueHandle(CreateFileW(long_path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return temp;
        if (GetLastError() != ERROR_FILE_EXISTS) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

EntryKind kind_of_listed_entry(std::uint32_t attributes, std::uint32_t reparse_tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag))) {
        return EntryKind::symlink;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::regular;
}

std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    std::wstring pattern = long_path(folder);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root may hold nothing at all, not even "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
        return std::nullopt;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::uint32_t tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag == 0) tag = reparse_tag_of(folder / name);
        entries.push_back({utf8_of(name), kind_of_listed_entry(data.dwFileAttributes, tag)});
    } while (FindNextFileW(search, &data));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    if (!complete) return std::nullopt;
    return entries;
}

std::optional<std::vector<FolderEntry>> Win32FileSystem::list_folder(const std::filesystem::path& folder) {
    return list_folder_entries(folder);
}

std::optional<FileMetadata> Win32FileSystem::metadata(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    const UniqueHandle handle = open_for_attributes(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
    EntryKind kind = EntryKind::regular;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        kind = EntryKind::folder;
    } else if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        kind = EntryKind::other;
    }
    return FileMetadata{
        kind == EntryKind::regular ? join_halves(info.nFileSizeHigh, info.nFileSizeLow) : 0,
        unix_ms_of_filetime(join_halves(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
        kind,
    };
}

std::optional<std::filesystem::path> Win32FileSystem::canonical_path(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    const UniqueHandle handle = open_for_attributes(path);
    if (!handle) return std::nullopt;
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle.get(), final_path.data(),
                                                       static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return std::nullopt;
        if (length < final_path.size()) {
            final_path.resize(length);
            return without_long_path_prefix(final_path);
        }
        final_path.resize(length);  // the size asked for, with room for the terminating NUL
    }
}

std::unique_ptr<ReadableFile> Win32FileSystem::open_for_reading(const std::filesystem::path& path) {
    UniqueHandle file = open_regular_file(path);
    if (!file) return nullptr;
    return std::make_unique<Win32ReadableFile>(std::move(file));
}

std::optional<std::string> Win32FileSystem::read_file(const std::filesystem::path& path) {
    const UniqueHandle file = open_regular_file(path);
    if (!file) return std::nullopt;
    std::string content;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
        if (got == 0) return content;
        content.append(chunk, got);
    }
}

bool Win32FileSystem::write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    if (!path.has_filename()) return false;
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);

    UniqueHandle file;
    const auto temp = create_temporary_beside(path, file);
    if (!temp) return false;
    const bool written = write_all(file.get(), content) && FlushFileBuffers(file.get());
    file.reset();
    if (!written || !MoveFileExW(long_path(*temp).c_str(), long_path(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(long_path(*temp).c_str());
        return false;
    }
    return true;
}

}  // namespace ambrel::platform
