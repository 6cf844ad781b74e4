// Launch at login: the entry that starts the program with "--autostart", the first-start rule and its marker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace ambrel {

inline constexpr std::string_view kAutostartArg = "--autostart";
inline constexpr const char* kLoginMarker = "open-at-login-set";

// Whether an entry that starts the program at login exists and reads as text. UI thread.
bool launch_at_login_enabled(const App& app);

// On: writes the entry with this executable's path, quoted, and "--autostart"; true when written. Off:
// removes it; true when none is left. UI thread.
bool set_launch_at_login(const App& app, bool on);

// The start-up rule: at the first start (no marker in the application data folder) turn it on and, only when
// that worked, write the marker; at later starts rewrite an existing entry with the current path. Every
// failure is ignored; nothing happens when the folder cannot be resolved. UI thread.
void launch_at_login_at_start(const App& app);

// Whether one argument (the program path included) is exactly "--autostart".
bool has_autostart_arg(const std::vector<std::string>& arguments);

// `argument` as one quoted argument of a command line: in double quotes, with '"', '`', '$' and '\' escaped
// by a backslash and '%' doubled (the desktop-entry rules, which also serve the Windows form).
std::string quote_argument(std::string_view argument);

}  // namespace ambrel
