// The page's change of style: stored, kept in "messenger-style", told to the page, and the window follows.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace ambrel {

// For a text that `parse_style` accepts and that differs from the current style: stores it and writes the
// file under the style's lock (a failed write still changes the style for this run), writes "ambrel-desktop:
// messenger style <name>", sends "kestrune://style" with the name, then hides the messenger window for "notch"
// (no visibility event) or shows it for "tray". Anything else does nothing. UI thread.
void change_style(const AppHandle& app, std::string_view text);

}  // namespace ambrel
