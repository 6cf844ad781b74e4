// When a page whose web process ended is loaded again.
#include "platform/linux/page_reload.h"

#include <algorithm>

namespace ambrel::platform::linux_host {

std::chrono::milliseconds ReloadBackoff::next(Clock::time_point now) {
    const bool steady = !last_reload_ || now - *last_reload_ >= kSteady;
    wait_ = steady ? std::chrono::milliseconds(0)
                   : std::clamp<std::chrono::milliseconds>(2 * wait_, kFirstWait, kLongestWait);
    last_reload_ = now + wait_;
    return wait_;
}

}  // namespace ambrel::platform::linux_host
