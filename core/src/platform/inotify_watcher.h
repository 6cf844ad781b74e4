// The recursive file watcher on Linux inotify: one watch per folder, served by a thread of its own.
#pragma once

#include "platform/file_watcher.h"

namespace ambrel::platform {

// Creates the watcher and starts its thread, "ambrel-watch"; nothing when inotify or the thread is not to be
// had. A WatcherFactory. Any thread; does not block.
std::unique_ptr<FileWatcher> make_inotify_watcher(WatchHandler handler);

}  // namespace ambrel::platform
