// The window-event handler: moves and resizes update the remembered place; the close button hides.
#pragma once

#include "host/window.h"
#include "shell/app.h"

namespace ambrel {

// UI thread. A close request is always refused: the messenger window hides into the tray instead.
void on_window_event(const App& app, host::Window& window, host::WindowEvent& event);

}  // namespace ambrel
