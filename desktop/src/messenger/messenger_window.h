// Turning the one window into the messenger window and back, and remembering where the user put it.
#pragma once

#include <optional>

#include "host/window.h"
#include "shell/app.h"

namespace ambrel::messenger {

inline constexpr host::Rgba kMessengerBackground{0, 0, 0, 255};

// Shows the window as the messenger window, in front and focused. From hidden or the island it first gives the
// window its frame and place, then marks it shown, tells the page and starts a front watcher; a window that is
// already the messenger window is only restored and focused. Nothing without a window. UI thread; throws
// std::system_error when the front watcher's thread cannot be started.
void show_messenger(const AppHandle& app);
// Saves the place (with the file) and hides the messenger window; false when it was not shown or there is no
// window. Sends no event. UI thread.
bool hide_messenger(const App& app);
// Remembers the window's place (a minimized or maximized window keeps the one it had, and so does one that has
// not yet reported taking the place it was shown at) and, with `write`, also its maximized flag and the file
// "window-place". Any thread: its window queries are made before the messenger lock is taken. File failures are
// ignored.
void save_place(const App& app, host::Window& window, bool write);
// The shown messenger window reports a move or resize: from now on its own place is remembered. UI thread.
void place_changed(const App& app, host::Window& window);
// `save_place` with the file, when the messenger window is shown. Any thread.
void save_place_if_shown(const App& app);
// What the tray's click, its "Open Ambrel" and a plain second launch do: in the tray style the messenger
// window; in the notch style the window's focus and the page's "open" signal. UI thread.
void show_main_window(const AppHandle& app);

}  // namespace ambrel::messenger
