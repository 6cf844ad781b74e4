// The strict reader and compact writer of "window-place", the file the messenger window's place survives in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window_state.h"

namespace ambrel::messenger {

inline constexpr std::string_view kPlaceFileName = "window-place";

// The place in `text`: one JSON value with only JSON white space around it, either an object with each of
// "x", "y", "width", "height", "maximized" exactly once (other keys skipped) or an array of those five in that
// order; integers within their field's range, the flag a boolean. None for anything else, and for a size that
// no window can have (see `kMaxWindowSide`).
std::optional<Place> parse_place(std::string_view text);
// {"x":..,"y":..,"width":..,"height":..,"maximized":..} with no white space and no line end.
std::string format_place(const Place& place);

// The largest width or height taken from a file; a larger one marks the file as damaged.
inline constexpr std::uint32_t kMaxWindowSide = 32767;

}  // namespace ambrel::messenger
