// The program's one way out, taken by the tray's quit item and by the system's request to end.
#pragma once

#include "shell/app.h"

namespace ambrel {

// Stops the tracker (a stop message and a join) and the shell's threads, saves the messenger window's place when
// it is shown, and ends the event loop with 0. UI thread; blocks until those threads have ended.
void quit_program(const AppHandle& app);

}  // namespace ambrel
