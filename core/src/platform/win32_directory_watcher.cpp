// The recursive file watcher on Windows. One ReadDirectoryChangesW call watches a whole tree, so each given folder
// gets one open handle with a read kept pending on it; the completions come to one I/O completion port that the
// watcher's thread waits on. The paths reported are the given folder's path joined with the names the system
// reports relative to it.
#include "platform/win32_directory_watcher.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/thread.h"
#include "platform/watcher_delivery.h"
#include "platform/win32_file_system.h"
#include "platform/win32_handle.h"
#include "platform/win32_text.h"

namespace ambrel::platform {
namespace {

using std::filesystem::path;

constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
constexpr ULONG_PTR kWakeKey = 0;

path without_trailing_separator(path folder) {
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

std::string system_message(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// One watched tree: the folder's handle and the buffer its pending read fills.
struct Watch {
    path root;  // as it was given
    UniqueHandle folder;
    OVERLAPPED overlapped{};
    alignas(DWORD) std::array<std::byte, 64 * 1024> buffer{};  // 64 KiB: the most a network share takes
    bool pending = false;

    bool read_next() {
        overlapped = OVERLAPPED{};
        pending = ReadDirectoryChangesW(folder.get(), buffer.data(), static_cast<DWORD>(buffer.size()), TRUE, kChanges,
                                        nullptr, &overlapped, nullptr);
        return pending;
    }
};

// Lists every folder below `top`, links not followed, and appends the entries found to `entries` when it is given.
// Listing a folder opens it, which is also what makes Wine watch a subfolder of a watched tree: it does only from
// when the folder is opened. On Windows this is one walk at the start, as the Linux watcher's.
void walk_tree(const path& top, std::vector<path>* entries) {
    std::vector<path> pending = {top};
    while (!pending.empty()) {
        const path folder = std::move(pending.back());
        pending.pop_back();
        const auto listing = list_folder_entries(folder);
        if (!listing) continue;
        for (const FolderEntry& entry : *listing) {
            path child = entry_path(folder, entry);
            if (entries != nullptr) entries->push_back(child);
            if (entry.kind == EntryKind::folder) pending.push_back(std::move(child));
        }
    }
}

// Whether `candidate` is a folder and no reparse point of any sort, so that listing it follows no link.
bool is_plain_folder(const path& candidate) {
    const DWORD attributes = GetFileAttributesW(long_path(candidate).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && kind_of_listed_entry(attributes, 0) == EntryKind::folder;
}

class DirectoryChangesWatcher final : public FileWatcher {
public:
    DirectoryChangesWatcher(UniqueHandle port, WatchHandler handler)
        : port_(std::move(port)),
          handler_(std::move(handler)),
          thread_(start_thread("ambrel-watch", kThreadStackBytes,
                               [this] { run_watcher_thread([this] { serve(); }, handler_, stopping_); })) {}

    ~DirectoryChangesWatcher() override {
        stopping_ = true;
        PostQueuedCompletionStatus(port_.get(), 0, kWakeKey, nullptr);
        thread_.join();
        // A buffer may be freed only once the system is done with its read.
        for (const auto& watch : watches_) {
            if (!watch->pending) continue;
            DWORD ignored = 0;
            CancelIoEx(watch->folder.get(), &watch->overlapped);
            GetOverlappedResult(watch->folder.get(), &watch->overlapped, &ignored, TRUE);
        }
    }

    bool watch_recursive(const path& folder) override {
        const path root = without_trailing_separator(folder);
        const std::lock_guard lock(mutex_);
        for (const auto& watch : watches_) {
            if (watch->root == root && watch->pending) return true;
        }
        auto watch = std::make_unique<Watch>();
        watch->root = root;
        watch->folder = UniqueHandle(CreateFileW(
            long_path(root).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!watch->folder || !GetFileInformationByHandle(watch->folder.get(), &info) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return false;
        }
        const auto key = reinterpret_cast<ULONG_PTR>(watch.get());
        if (CreateIoCompletionPort(watch->folder.get(), port_.get(), key, 0) == nullptr || !watch->read_next()) {
            return false;
        }
        walk_tree(root, nullptr);
        watches_.push_back(std::move(watch));
        return true;
    }

private:
    // The watcher's thread: takes one completed read at a time, until the watcher stops.
    void serve() {
        while (!stopping_) {
            DWORD bytes = 0;
            ULONG_PTR key = kWakeKey;
            OVERLAPPED* overlapped = nullptr;
            const bool ok = GetQueuedCompletionStatus(port_.get(), &bytes, &key, &overlapped, INFINITE);
            if (overlapped == nullptr) {
                if (!ok) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "port");
                continue;  // a wake-up
            }
            Watch& watch = *reinterpret_cast<Watch*>(key);
            std::vector<WatchNotification> batch;
            {
                const std::lock_guard lock(mutex_);
                watch.pending = false;
                if (!ok) {
                    // The folder went away or became unreadable: its watch ends, and the next scan tries again.
                    batch.emplace_back(WatchError{"cannot watch " + utf8_of(watch.root.native()) + ": " +
                                                  system_message(GetLastError())});
                } else {
                    if (bytes == 0) {
                        batch.emplace_back(WatchError{"the directory change buffer overflowed; changes were lost"});
                    } else {
                        read_records(watch, batch);
                    }
                    // Asked again before the batch is delivered; the system keeps what happens meanwhile.
                    if (!watch.read_next()) {
                        batch.emplace_back(WatchError{"cannot watch " + utf8_of(watch.root.native()) + ": " +
                                                      system_message(GetLastError())});
                    }
                }
            }
            deliver(batch, handler_, stopping_);
        }
    }

    // The watcher's thread, with the lock held: one notification per record; a folder that arrived also has the
    // entries it already holds reported, as they raised no records of their own.
    static void read_records(const Watch& watch, std::vector<WatchNotification>& out) {
        const std::byte* at = watch.buffer.data();
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
            const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(WCHAR));
            path changed = watch.root / std::wstring(name);
            const bool arrived = record->Action == FILE_ACTION_ADDED || record->Action == FILE_ACTION_RENAMED_NEW_NAME;
            std::vector<path> entries;
            if (arrived && is_plain_folder(changed)) walk_tree(changed, &entries);
            out.emplace_back(WatchEvent{{std::move(changed)}});
            if (!entries.empty()) out.emplace_back(WatchEvent{std::move(entries)});
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
        }
    }

    const UniqueHandle port_;
    const WatchHandler handler_;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;                             // guards the watches; never held while the handler runs
    std::vector<std::unique_ptr<Watch>> watches_;  // kept until the watcher goes: their keys are in the port

    Thread thread_;  // last, so it starts when everything above is ready
};

}  // namespace

std::unique_ptr<FileWatcher> make_directory_changes_watcher(WatchHandler handler) {
    UniqueHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!port) return nullptr;
    try {
        return std::make_unique<DirectoryChangesWatcher>(std::move(port), std::move(handler));
    } catch (const std::system_error&) {
        return nullptr;  // the thread could not be started
    }
}

}  // namespace ambrel::platform
