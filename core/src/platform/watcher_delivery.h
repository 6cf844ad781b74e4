// What both file watchers do on their thread: the failure that ends it, and the hand-over of notifications.
#pragma once

#include <atomic>
#include <vector>

#include "platform/file_watcher.h"

namespace ambrel::platform {

// The watcher's thread: runs `serve`; a failure ends the thread only, with one WatchError to the handler unless
// the watcher is stopping anyway.
template <typename Serve>
void run_watcher_thread(Serve&& serve, const WatchHandler& handler, const std::atomic<bool>& stopping) {
    try {
        serve();
    } catch (...) {
        if (stopping) return;
        try {
            handler(WatchError{"the file watcher stopped after an internal failure"});
        } catch (...) {
        }
    }
}

// The watcher's thread, without the watcher's lock; nothing is delivered once the watcher is stopping.
inline void deliver(const std::vector<WatchNotification>& batch, const WatchHandler& handler,
                    const std::atomic<bool>& stopping) {
    for (const auto& notification : batch) {
        if (stopping) return;
        handler(notification);
    }
}

}  // namespace ambrel::platform
