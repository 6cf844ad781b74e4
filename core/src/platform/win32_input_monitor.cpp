// The last input of the session on Windows.
#include "platform/win32_input_monitor.h"

#include <windows.h>

namespace ambrel::platform {

std::optional<std::chrono::milliseconds> Win32InputMonitor::time_since_last_input() {
    LASTINPUTINFO last{};
    last.cbSize = sizeof last;
    if (!GetLastInputInfo(&last)) return std::nullopt;
    return idle_between_ticks(last.dwTime, GetTickCount());
}

}  // namespace ambrel::platform
