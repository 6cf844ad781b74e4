// File watchers for tests, controlled through a FakeWatcherHub.
#include "platform/fake_file_watcher.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace ambrel::platform {

// Keeps what the hub and its watchers share, so a test can script failures and push notifications
// by hand. The factory and each watcher hold this state by shared pointer, which keeps it alive
// after the hub is gone. A watcher enters itself in the live list when built and leaves it when
// destroyed, and a delivery goes to the last entry. Code that needs both mutexes takes the
// delivery one first.
struct FakeWatcherHub::State {
    mutable std::mutex mutex;
    bool creation_fails = false;
    std::set<std::filesystem::path> failing;
    std::vector<std::filesystem::path> watched;
    std::size_t created = 0;
    std::vector<std::pair<const void*, WatchHandler>> live;  // oldest first

    // Held while a handler runs, so that a watcher's destructor waits for a delivery in progress.
    std::mutex delivering;
};

namespace {

class FakeWatcher final : public FileWatcher {
public:
    FakeWatcher(std::shared_ptr<FakeWatcherHub::State> state, WatchHandler handler) : state_(std::move(state)) {
        const std::lock_guard lock(state_->mutex);
        state_->live.emplace_back(this, std::move(handler));
        ++state_->created;
    }

    ~FakeWatcher() override {
        // Taken before the state lock, as in deliver(); the opposite order could deadlock. A
        // handler that destroys a watcher would block here on its own delivery.
        const std::lock_guard delivering(state_->delivering);
        const std::lock_guard lock(state_->mutex);
        std::erase_if(state_->live, [this](const auto& entry) { return entry.first == this; });
    }

    bool watch_recursive(const std::filesystem::path& folder) override {
        const std::lock_guard lock(state_->mutex);
        // Paths compare by their elements, so a failure set for "a/b" does not match "a/b/".
        if (state_->failing.contains(folder)) return false;
        // Repeated calls add repeated entries, and they stay after the watcher is destroyed.
        state_->watched.push_back(folder);
        return true;
    }

private:
    std::shared_ptr<FakeWatcherHub::State> state_;
};

}  // namespace

FakeWatcherHub::FakeWatcherHub() : state_(std::make_shared<State>()) {}

WatcherFactory FakeWatcherHub::factory() {
    return [state = state_](WatchHandler handler) -> std::unique_ptr<FileWatcher> {
        {
            // Released before the watcher is built, because its constructor locks the same
            // non-recursive mutex.
            const std::lock_guard lock(state->mutex);
            if (state->creation_fails) return nullptr;
        }
        return std::make_unique<FakeWatcher>(state, std::move(handler));
    };
}

void FakeWatcherHub::set_creation_fails(bool fails) {
    const std::lock_guard lock(state_->mutex);
    state_->creation_fails = fails;
}

void FakeWatcherHub::set_watch_fails(const std::filesystem::path& folder, bool fails) {
    const std::lock_guard lock(state_->mutex);
    if (fails) {
        state_->failing.insert(folder);
    } else {
        state_->failing.erase(folder);
    }
}

std::vector<std::filesystem::path> FakeWatcherHub::watched() const {
    const std::lock_guard lock(state_->mutex);
    return state_->watched;
}

std::size_t FakeWatcherHub::created() const {
    const std::lock_guard lock(state_->mutex);
    return state_->created;
}

std::size_t FakeWatcherHub::alive() const {
    const std::lock_guard lock(state_->mutex);
    return state_->live.size();
}

bool FakeWatcherHub::deliver(const WatchNotification& notification) {
    const std::lock_guard delivering(state_->delivering);
    WatchHandler handler;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->live.empty()) return false;
        // Copied so that the handler runs without the state lock and may call the hub's queries
        // and setters. With A and then B created, B is called; once B is destroyed, A is.
        handler = state_->live.back().second;
    }
    handler(notification);
    return true;
}

bool FakeWatcherHub::deliver_paths(std::vector<std::filesystem::path> paths) {
    return deliver(WatchEvent{std::move(paths)});
}

}  // namespace ambrel::platform
