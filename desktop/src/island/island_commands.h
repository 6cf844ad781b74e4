// The page's island commands: its size, which also gives the window the island's form and shows it, and hiding.
#pragma once

#include <optional>

#include "host/geometry.h"
#include "shell/app.h"

namespace ambrel {

// The island's size limits in logical pixels, both ends included.
inline constexpr double kIslandMinWidth = 160;
inline constexpr double kIslandMaxWidth = 720;
inline constexpr double kIslandMinHeight = 24;
inline constexpr double kIslandMaxHeight = 900;

// UI thread. Unless the messenger window is shown: the island's form (when nothing was shown; its fixed extent the
// largest island, cut to the primary monitor), the clamped size, the pointer taken only on the shape's box (cut to
// the window; none: the whole window), the top centre of the primary monitor, and shown unless it stepped aside
// ("island shown").
void set_island_size(const App& app, double width, double height,
                     std::optional<host::LogicalRect> shape = std::nullopt);

// UI thread. In the "tray" style, while the island is shown: hides it ("island hidden").
void hide_island(const App& app);

}  // namespace ambrel
