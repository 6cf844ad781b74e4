// The desktop around the window on X11: the active window of the window manager and its full-screen state.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

namespace ambrel::platform::linux_host {

struct ActiveWindow {
    unsigned long xid = 0;
    std::optional<unsigned long> pid;  // _NET_WM_PID, when the window names one
    bool full_screen = false;
};

// The window that _NET_ACTIVE_WINDOW names on GDK's display, asked behind an X error trap (it may name a
// window already destroyed); none when there is no active window or it cannot be read. UI thread.
std::optional<ActiveWindow> active_window();

// The X window behind a GDK window; 0 for none or another kind of display. UI thread.
unsigned long x11_window_id(GdkWindow* window);

}  // namespace ambrel::platform::linux_host
