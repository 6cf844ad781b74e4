// The real-time clock on Linux.
#include <ctime>

#include "platform/clock.h"

namespace ambrel::platform {

std::int64_t SystemWallClock::now_ms() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return unix_ms(now.tv_sec, now.tv_nsec);
}

}  // namespace ambrel::platform
