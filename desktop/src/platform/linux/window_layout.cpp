// Where the system's window and its web view lie for the size and place the shell asks of the window.
#include "platform/linux/window_layout.h"

#include <algorithm>
#include <cmath>

namespace ambrel::platform::linux_host {

namespace {

int whole(double value) { return int(std::lround(value)); }

}  // namespace

WindowLayout lay_out(host::LogicalSize size, std::optional<host::LogicalPosition> position,
                     std::optional<host::LogicalSize> extent) {
    const std::pair asked(whole(size.width), whole(size.height));
    std::optional<std::pair<int, int>> asked_at;
    if (position) asked_at = std::pair(whole(position->x), whole(position->y));
    if (!extent) return {asked, asked_at, {0, 0}, asked};

    const std::pair window(whole(extent->width), whole(extent->height));
    const std::pair view(std::min(asked.first, window.first), std::min(asked.second, window.second));
    // Centred on the asked box's own middle, unrounded, so that a box of odd width does not move the window.
    const int room = window.first - view.first;
    if (!position) return {window, std::nullopt, {room / 2, 0}, view};
    const int left = whole(position->x + size.width / 2 - window.first / 2.0);
    return {window, std::pair(left, asked_at->second), {std::clamp(asked_at->first - left, 0, room), 0}, view};
}

}  // namespace ambrel::platform::linux_host
