// File watchers for tests: the test decides which watches succeed and delivers the notifications itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/file_watcher.h"

namespace ambrel::platform {

// Makes fake watchers and controls them. A test keeps the hub and hands factory() to the code under test;
// every method is safe to call from any thread.
class FakeWatcherHub {
public:
    FakeWatcherHub();

    // A WatcherFactory whose watchers report to this hub (it may outlive the hub).
    WatcherFactory factory();

    // While set, the factory gives no watcher.
    void set_creation_fails(bool fails);
    // While set, watch_recursive of exactly this folder fails.
    void set_watch_fails(const std::filesystem::path& folder, bool fails);

    // The folders whose watch_recursive succeeded, in call order, over all watchers.
    std::vector<std::filesystem::path> watched() const;
    // How many watchers the factory has made and how many of them are alive.
    std::size_t created() const;
    std::size_t alive() const;

    // Calls the newest live watcher's handler on the calling thread; false when no watcher is alive.
    bool deliver(const WatchNotification& notification);
    bool deliver_paths(std::vector<std::filesystem::path> paths);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ambrel::platform
