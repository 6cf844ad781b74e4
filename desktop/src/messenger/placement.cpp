// Choosing the messenger window's place when it is shown from hidden or from the island.
#include "messenger/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ambrel::messenger {

namespace {

// Rounded half away from zero, then saturated into [least, most]; nothing that is not a number becomes least.
std::int64_t rounded_within(double value, std::int64_t least, std::int64_t most) {
    // NaN fails both comparisons below and would reach the integer cast, where its result is
    // undefined.
    if (std::isnan(value)) return least;
    const double rounded = std::round(value);
    // The limits are compared as doubles before the cast, since casting a double beyond the
    // integer's range is undefined.
    if (rounded <= static_cast<double>(least)) return least;
    if (rounded >= static_cast<double>(most)) return most;
    return static_cast<std::int64_t>(rounded);
}

// A missing directory, an unreadable file and text that parse_place refuses all give none, and
// choose_place then moves on to the default.
std::optional<Place> saved_place(const App& app) {
    auto& host = app.host();
    const auto dir = host.app_data_dir();
    if (!dir) return std::nullopt;
    const auto text = host.read_file(*dir / kPlaceFileName);
    if (!text) return std::nullopt;
    return parse_place(*text);
}

}  // namespace

// Tests one point, half the width in and 8 pixels below the top, against each work area, whose
// right and bottom edges are excluded. With x = -300 and width 800 the point lies at 100, so a
// window partly off the left edge still counts; with x = 1900 it lies at 2300, beyond a single
// 1920-pixel monitor.
bool on_some_monitor(const Place& place, const std::vector<host::Monitor>& monitors) {
    const std::int64_t px = std::int64_t{place.x} + std::int64_t{static_cast<std::int32_t>(place.width)} / 2;
    const std::int64_t py = std::int64_t{place.y} + 8;
    return std::any_of(monitors.begin(), monitors.end(), [&](const host::Monitor& monitor) {
        const auto& area = monitor.work_area;
        const std::int64_t left = area.position.x;
        const std::int64_t top = area.position.y;
        return left <= px && px < left + std::int64_t{area.size.width} && top <= py &&
               py < top + std::int64_t{area.size.height};
    });
}

Place default_place(const std::optional<host::Monitor>& monitor) {
    if (!monitor) {
        // Without a monitor there is no scale to apply, so the default size is taken as pixels, at
        // the origin.
        return Place{0, 0, static_cast<std::uint32_t>(kDefaultSize.width),
                     static_cast<std::uint32_t>(kDefaultSize.height), false};
    }
    const auto& area = monitor->work_area;
    const double s = monitor->scale_factor;
    const double W = area.size.width;
    const double H = area.size.height;
    // At most nine tenths of the work area, yet never below the scaled minimum, which wins on a
    // small screen. The window may then exceed the area, and the negative offset below makes it
    // overhang both sides equally.
    const double w = std::max(std::min(kDefaultSize.width * s, 0.9 * W), kMinSize.width * s);
    const double h = std::max(std::min(kDefaultSize.height * s, 0.9 * H), kMinSize.height * s);
    constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    // The offsets in 64 bits, then the sum saturated, so a monitor far out cannot wrap the window around.
    const std::int64_t x = std::int64_t{area.position.x} + rounded_within((W - w) * 0.5, kMin32, kMax32);
    // For example, an area 1080 high starting at 40 and a window 800 high give an offset of 140
    // and y = 180.
    const std::int64_t y = std::int64_t{area.position.y} + rounded_within((H - h) * 0.5, kMin32, kMax32);
    return Place{static_cast<std::int32_t>(std::clamp(x, kMin32, kMax32)),
                 static_cast<std::int32_t>(std::clamp(y, kMin32, kMax32)),
                 static_cast<std::uint32_t>(rounded_within(w, 1, kMaxWindowSide)),
                 static_cast<std::uint32_t>(rounded_within(h, 1, kMaxWindowSide)), false};
}

// The place in memory goes before the file, which is read only when memory holds none. A
// remembered place that lies on no monitor leads to the default without trying the file.
Place choose_place(const App& app) {
    std::optional<Place> candidate;
    {
        Messenger& messenger = app.window_state().messenger();
        const std::lock_guard lock(messenger.mutex);
        candidate = messenger.place;
    }
    if (!candidate) candidate = saved_place(app);

    auto& host = app.host();
    // A failed query counts as no monitors, so every candidate is then turned down.
    const auto monitors = host.monitors().value_or(std::vector<host::Monitor>{});
    if (candidate && on_some_monitor(*candidate, monitors)) return *candidate;

    auto monitor = host.primary_monitor();
    // With no primary monitor reported, the first in the list serves.
    if (!monitor && !monitors.empty()) monitor = monitors.front();
    return default_place(monitor);
}

}  // namespace ambrel::messenger
