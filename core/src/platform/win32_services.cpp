// The set of Windows platform services.
#include "platform/services.h"
#include "platform/win32_directory_watcher.h"
#include "platform/win32_file_system.h"
#include "platform/win32_input_monitor.h"

namespace ambrel::platform {

// Builds the Windows implementations behind the shared services interface in one place. The
// watcher is handed over as a factory function, the other services as ready objects held by shared
// pointers.
Services system_services() {
    return Services{
        .files = std::make_shared<Win32FileSystem>(),
        .make_watcher = make_directory_changes_watcher,
        .wall_clock = std::make_shared<SystemWallClock>(),
        .monotonic_clock = std::make_shared<SystemMonotonicClock>(),
        .input = std::make_shared<Win32InputMonitor>(),
    };
}

}  // namespace ambrel::platform
