// The real-time clock on Windows, at the system's full precision.
#include <windows.h>

#include "platform/clock.h"
#include "platform/win32_text.h"

namespace ambrel::platform {

std::int64_t SystemWallClock::now_ms() const {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return unix_ms_of_filetime((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace ambrel::platform
