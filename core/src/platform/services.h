// The platform services the tracker runs on, handed over as one set: the real ones or a test's fakes.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/file_watcher.h"
#include "platform/input_monitor.h"

namespace ambrel::platform {

// Shared, so a test can keep its fakes and drive them while the tracker's thread uses them.
struct Services {
    std::shared_ptr<FileSystem> files;
    WatcherFactory make_watcher;
    std::shared_ptr<WallClock> wall_clock;
    std::shared_ptr<MonotonicClock> monotonic_clock;
    std::shared_ptr<InputMonitor> input;
};

// The services of the system this is built for. On Linux: the local file system, inotify, the system clocks and
// X11 input time; opens nothing yet, the display is connected at the first input query. On Windows: the local
// file system, ReadDirectoryChangesW, the system clocks and GetLastInputInfo.
Services system_services();

}  // namespace ambrel::platform
