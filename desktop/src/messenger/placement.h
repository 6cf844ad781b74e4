// Where the messenger window goes: the remembered or saved place when it lies on a monitor, else the default.
#pragma once

#include <optional>
#include <vector>

#include "host/geometry.h"
#include "messenger/place.h"
#include "shell/app.h"

namespace ambrel::messenger {

inline constexpr host::LogicalSize kMinSize{360, 480};
inline constexpr host::LogicalSize kDefaultSize{960, 680};

// Whether the place's test point (the middle of its width, 8 pixels below its top) lies in the work area of
// one of `monitors`. In 64-bit arithmetic, so no place overflows into a false answer.
bool on_some_monitor(const Place& place, const std::vector<host::Monitor>& monitors);
// The default size centred in the monitor's work area: 960 x 680 logical pixels, at most 0.9 of the work
// area, at least 360 x 480 (the minimum wins, so the window may stick out above and left). With no monitor,
// 960 x 680 at 0, 0.
Place default_place(const std::optional<host::Monitor>& monitor);
// The place for a showing: the remembered place, else the file's; kept when it lies on a monitor, else the
// default on the primary monitor (or the first listed). Asks the host for the monitors and may read the file;
// any thread.
Place choose_place(const App& app);

}  // namespace ambrel::messenger
