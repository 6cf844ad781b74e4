// The set of Linux platform services.
#include "platform/inotify_watcher.h"
#include "platform/linux_file_system.h"
#include "platform/services.h"
#include "platform/x11_input_monitor.h"

namespace ambrel::platform {

// Every call makes fresh service objects, and copies of the returned set share them through the
// pointers. The watcher goes in as a function, so none exists until it is called.
Services system_services() {
    return Services{
        .files = std::make_shared<LinuxFileSystem>(),
        .make_watcher = make_inotify_watcher,
        .wall_clock = std::make_shared<SystemWallClock>(),
        .monotonic_clock = std::make_shared<SystemMonotonicClock>(),
        .input = std::make_shared<X11InputMonitor>(),
    };
}

}  // namespace ambrel::platform
