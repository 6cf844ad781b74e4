// The recursive file watcher on Windows: ReadDirectoryChangesW over each watched tree, served by a thread of its own.
#pragma once

#include "platform/file_watcher.h"

namespace ambrel::platform {

// Creates the watcher and starts its thread, "ambrel-watch"; nothing when the completion port or the thread is
// not to be had. A WatcherFactory. Any thread; does not block.
std::unique_ptr<FileWatcher> make_directory_changes_watcher(WatchHandler handler);

}  // namespace ambrel::platform
