// The recursive file watcher on Linux inotify. inotify watches single folders, so every folder of a watched tree
// gets its own watch, and new folders are put under watch as their creation is reported. The watcher keeps the
// paths it was given (not canonical ones), so each file is reported in one form per given path.
#include "platform/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/linux_file_system.h"
#include "platform/thread.h"
#include "platform/unique_fd.h"
#include "platform/watcher_delivery.h"

namespace ambrel::platform {
namespace {

using std::filesystem::path;

constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

// "a/b/" and "a/b" name the same folder; keeping one form makes the subtree lookups by prefix exact.
path without_trailing_separator(path folder) {
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

bool is_same_or_inside(const path& candidate, const path& folder) {
    auto c = candidate.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c) {
        if (c == candidate.end() || *c != *f) return false;
    }
    return true;
}

WatchError cannot_watch(const path& folder, int error) {
    return WatchError{"cannot watch " + folder.string() + ": " + std::strerror(error)};
}

class InotifyWatcher final : public FileWatcher {
public:
    InotifyWatcher(UniqueFd inotify_fd, UniqueFd wake_fd, WatchHandler handler)
        : inotify_fd_(std::move(inotify_fd)),
          wake_fd_(std::move(wake_fd)),
          handler_(std::move(handler)),
          thread_(start_thread("ambrel-watch", kThreadStackBytes,
                               [this] { run_watcher_thread([this] { serve(); }, handler_, stopping_); })) {}

    ~InotifyWatcher() override {
        stopping_ = true;
        wake();
        thread_.join();
    }

    bool watch_recursive(const path& folder) override {
        const path root = without_trailing_separator(folder);
        std::vector<WatchNotification> errors;
        bool watched;
        {
            const std::lock_guard lock(mutex_);
            watched = watch_tree(root, /*is_root=*/true, nullptr, errors);
            if (watched && std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
            queued_.insert(queued_.end(), errors.begin(), errors.end());
        }
        // The handler runs only on the watcher's thread, so errors found here are handed to it.
        if (!errors.empty()) wake();
        return watched;
    }

private:
    // The watcher's thread: waits for kernel events or a wake-up, until the watcher stops.
    void serve() {
        alignas(inotify_event) char buffer[64 * 1024];
        pollfd fds[2] = {{inotify_fd_.get(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
        while (!stopping_) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) {
                throw std::system_error(EIO, std::generic_category(), "poll");
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                (void)!read(wake_fd_.get(), &count, sizeof count);
                std::vector<WatchNotification> queued;
                {
                    const std::lock_guard lock(mutex_);
                    queued.swap(queued_);
                }
                deliver(queued, handler_, stopping_);
            }
            if (fds[0].revents & POLLIN) drain_events(buffer, sizeof buffer);
        }
    }

    // The watcher's thread: reads what the kernel has queued, one buffer at a time, delivering each buffer's
    // notifications before reading the next.
    void drain_events(char* buffer, std::size_t size) {
        while (!stopping_) {
            const ssize_t got = read(inotify_fd_.get(), buffer, size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return;
            if (got <= 0) throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), "read inotify");
            std::vector<WatchNotification> batch;
            {
                const std::lock_guard lock(mutex_);
                for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    handle_event(*event, batch);
                    at += sizeof(inotify_event) + event->len;
                }
            }
            deliver(batch, handler_, stopping_);
        }
    }

    // The watcher's thread, with the lock held: turns one kernel event into notifications and keeps the
    // watches in step with folders that come and go.
    void handle_event(const inotify_event& event, std::vector<WatchNotification>& out) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Folder creations may be among the lost events: watch what is there now, then say a rescan is due.
            resync(out);
            out.emplace_back(WatchError{"the inotify event queue overflowed; changes were lost"});
            return;
        }
        const auto found = forms_by_wd_.find(event.wd);
        if (found == forms_by_wd_.end()) return;  // a watch dropped meanwhile
        if (event.mask & IN_IGNORED) {
            forget_watch(event.wd);
            return;
        }
        const bool named = event.len > 0 && event.name[0] != '\0';
        std::vector<path> paths;
        for (const path& form : found->second) paths.push_back(named ? form / event.name : form);

        const bool folder = named && (event.mask & IN_ISDIR);
        if (folder && (event.mask & IN_MOVED_FROM)) {
            for (const path& gone : paths) forget_subtree(gone);
        }
        std::vector<path> entries;
        if (folder && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
            for (const path& arrived : paths) watch_tree(arrived, /*is_root=*/false, &entries, out);
        }
        out.emplace_back(WatchEvent{std::move(paths)});
        if (!entries.empty()) out.emplace_back(WatchEvent{std::move(entries)});
    }

    // Watches `top` and every folder below it, links not followed below `top` (nor at `top` unless it is a
    // root). Each folder is watched before it is listed, so an entry created after the listing raises an event.
    // With `entries` set, every entry found below `top` is added to it. Returns whether `top` is watched.
    // Either thread, with the lock held; blocks while it lists the folders.
    bool watch_tree(const path& top, bool is_root, std::vector<path>* entries, std::vector<WatchNotification>& out) {
        std::vector<path> pending;
        if (add_watch(top, /*follow_link=*/is_root) < 0) {
            if (!is_root) report_watch_failure(top, out);
            return false;
        }
        list_below(top, entries, pending);
        while (!pending.empty()) {
            const path folder = std::move(pending.back());
            pending.pop_back();
            if (add_watch(folder, /*follow_link=*/false) < 0) {
                report_watch_failure(folder, out);
                continue;
            }
            list_below(folder, entries, pending);
        }
        return true;
    }

    static void list_below(const path& folder, std::vector<path>* entries, std::vector<path>& subfolders) {
        const auto listing = list_folder_entries(folder);
        if (!listing) return;
        for (const FolderEntry& entry : *listing) {
            path child = folder / entry.name;
            if (entries != nullptr) entries->push_back(child);
            if (entry.kind == EntryKind::folder) subfolders.push_back(std::move(child));
        }
    }

    // A folder that vanished or became something else before its watch began is no loss; anything else is.
    static void report_watch_failure(const path& folder, std::vector<WatchNotification>& out) {
        if (errno != ENOENT && errno != ENOTDIR) out.emplace_back(cannot_watch(folder, errno));
    }

    // Returns the watch descriptor, or -1 with errno set. Called with the lock held.
    int add_watch(const path& folder, bool follow_link) {
        const int wd =
            inotify_add_watch(inotify_fd_.get(), folder.c_str(), kFolderEvents | (follow_link ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) return -1;
        const auto known = wd_by_form_.find(folder);
        if (known != wd_by_form_.end() && known->second != wd) forget_form(folder);  // replaced by another folder
        wd_by_form_[folder] = wd;
        auto& forms = forms_by_wd_[wd];
        if (std::find(forms.begin(), forms.end(), folder) == forms.end()) forms.push_back(folder);
        return wd;
    }

    // Stops reporting under `folder`; the kernel watch goes when no given path reaches it any more.
    void forget_form(const path& folder) {
        const auto known = wd_by_form_.find(folder);
        if (known == wd_by_form_.end()) return;
        const int wd = known->second;
        wd_by_form_.erase(known);
        auto forms = forms_by_wd_.find(wd);
        if (forms == forms_by_wd_.end()) return;
        std::erase(forms->second, folder);
        if (forms->second.empty()) {
            inotify_rm_watch(inotify_fd_.get(), wd);
            forms_by_wd_.erase(forms);
        }
    }

    // A folder moved away: its old paths, and those of every folder below it, no longer name anything.
    void forget_subtree(const path& folder) {
        std::vector<path> gone;
        for (auto it = wd_by_form_.lower_bound(folder); it != wd_by_form_.end() && is_same_or_inside(it->first, folder);
             ++it) {
            gone.push_back(it->first);
        }
        for (const path& form : gone) forget_form(form);
    }

    // The kernel dropped the watch (its folder was deleted).
    void forget_watch(int wd) {
        const auto forms = forms_by_wd_.find(wd);
        if (forms == forms_by_wd_.end()) return;
        for (const path& form : forms->second) {
            const auto known = wd_by_form_.find(form);
            if (known != wd_by_form_.end() && known->second == wd) wd_by_form_.erase(known);
        }
        forms_by_wd_.erase(forms);
    }

    // Puts every folder of the roots still under watch under watch again; folders already watched keep theirs.
    void resync(std::vector<WatchNotification>& out) {
        for (const path& root : roots_) {
            if (wd_by_form_.contains(root)) watch_tree(root, /*is_root=*/true, nullptr, out);
        }
    }

    void wake() {
        const std::uint64_t one = 1;
        (void)!write(wake_fd_.get(), &one, sizeof one);
    }

    const UniqueFd inotify_fd_;
    const UniqueFd wake_fd_;  // an eventfd: written to stop the thread or to hand it queued notifications
    const WatchHandler handler_;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;  // guards everything below; never held while the handler runs
    std::unordered_map<int, std::vector<path>> forms_by_wd_;
    std::map<path, int> wd_by_form_;  // ordered, so a folder's subtree is one range
    std::vector<path> roots_;
    std::vector<WatchNotification> queued_;

    Thread thread_;  // last, so it starts when everything above is ready
};

}  // namespace

std::unique_ptr<FileWatcher> make_inotify_watcher(WatchHandler handler) {
    UniqueFd inotify_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_fd) return nullptr;
    UniqueFd wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_fd) return nullptr;
    try {
        return std::make_unique<InotifyWatcher>(std::move(inotify_fd), std::move(wake_fd), std::move(handler));
    } catch (const std::system_error&) {
        return nullptr;  // the thread could not be started
    }
}

}  // namespace ambrel::platform
