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

// Gives a native window of a visual with alpha this colour (0-1 channels) as its X background, so that the server
// fills the rows it gains with it. GDK sets no background for a colour that is not opaque, and rows of a window
// without one show whatever the window manager's frame holds beneath (an opaque client area). False for a window
// without alpha or on another kind of display. UI thread.
bool x11_set_translucent_background(GdkWindow* window, const GdkRGBA& colour);

// Makes the window manager's frame around a top-level window (its ancestor that is a child of the root)
// transparent to a compositor at once. A window manager passes the window's own opacity on to its frame only once
// it has read it; a compositor that draws before then, with the window already unmapped, shows the frame's opaque
// ground and title bar alone. Nothing for a window without a frame or on another kind of display. UI thread.
void x11_make_frame_transparent(GdkWindow* window);

}  // namespace ambrel::platform::linux_host
