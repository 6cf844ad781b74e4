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

// The Linux services: the local file system, inotify, the system clocks and X11 input time. Opens nothing
// yet; the display is connected at the first input query.
Services linux_services();

}  // namespace ambrel::platform
