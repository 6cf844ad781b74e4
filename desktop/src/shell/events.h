// The shell's events to the page, and the two small emitters that send a flag or a bare signal.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace ambrel {

inline constexpr std::string_view kEventSnapshot = "kestrune://snapshot";
inline constexpr std::string_view kEventLinks = "kestrune://links";
inline constexpr std::string_view kEventVisibility = "kestrune://visibility";
inline constexpr std::string_view kEventFront = "kestrune://front";
inline constexpr std::string_view kEventStyle = "kestrune://style";
inline constexpr std::string_view kEventOpen = "kestrune://open";
inline constexpr std::string_view kEventAway = "kestrune://away";

// Sends `event` with the payload true or false to the window "ambrel". Any thread; never blocks; the host's
// error on a refused name or a lost delivery, which every caller ignores.
host::Status emit_flag(const App& app, std::string_view event, bool value);
// Sends `event` with the payload null, as `emit_flag` does.
host::Status emit_signal(const App& app, std::string_view event);

}  // namespace ambrel
