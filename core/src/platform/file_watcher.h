// The recursive file watcher: it reports that something changed under a watched folder, nothing more.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ambrel::platform {

// Something happened to these paths (created, written, removed, renamed, ...). Each path is the watched
// folder's path exactly as it was given to watch_recursive, joined with the entry's path below it; a folder
// reached under two given paths is reported under both.
struct WatchEvent {
    std::vector<std::filesystem::path> paths;
};

// The watcher lost events or could not watch part of a tree; a rescan is the answer.
struct WatchError {
    std::string message;
};

using WatchNotification = std::variant<WatchEvent, WatchError>;

// Called on the watcher's own thread, once per notification, never while a lock of the watcher is held.
// It must not block for long and must not destroy the watcher; an exception from it ends the watcher's thread.
using WatchHandler = std::function<void(const WatchNotification&)>;

class FileWatcher {
public:
    // Stops the watcher's thread and waits for it: once the destructor has returned the handler is never called
    // again. Call it from any thread but the watcher's own (so never from the handler).
    virtual ~FileWatcher() = default;

    // Puts `folder` (a link naming it is followed) and every folder below it under watch, links below it not
    // followed. Later subfolders are put under watch as they appear, and the entries they already hold are
    // reported, so nothing created before their watch began is missed. Returns false when `folder` itself
    // cannot be watched; a subfolder that cannot be is reported as a WatchError. Any thread; blocks while it
    // walks the tree.
    virtual bool watch_recursive(const std::filesystem::path& folder) = 0;
};

// Creates a watcher whose thread calls `handler`; nothing when the system cannot give one.
using WatcherFactory = std::function<std::unique_ptr<FileWatcher>(WatchHandler handler)>;

}  // namespace ambrel::platform
