// The desktop around the window on X11: the active window of the window manager and its full-screen state.
// Xlib's headers define macros (Status, Window) that clash with the host's names: only this file sees them.
#include "platform/linux/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace ambrel::platform::linux_host {

namespace {

// The property's items of 32 bits (as Xlib hands them: longs); empty when it is missing or of another type.
std::vector<unsigned long> property_items(Display* display, Window window, const char* name, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                                          &actual_type, &format, &count, &after, &data);
    if (status == Success && actual_type == type && format == 32 && data != nullptr) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

std::optional<ActiveWindow> active_window() {
    GdkDisplay* gdk = gdk_display_get_default();
    if (gdk == nullptr || !GDK_IS_X11_DISPLAY(gdk)) return std::nullopt;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    gdk_x11_display_error_trap_push(gdk);
    std::optional<ActiveWindow> active;
    const auto named = property_items(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!named.empty() && named.front() != None) {
        active.emplace();
        active->xid = named.front();
        if (const auto pid = property_items(display, active->xid, "_NET_WM_PID", XA_CARDINAL); !pid.empty()) {
            active->pid = pid.front();
        }
        const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        for (const auto state : property_items(display, active->xid, "_NET_WM_STATE", XA_ATOM)) {
            active->full_screen = active->full_screen || state == full_screen;
        }
    }
    // A window destroyed meanwhile answers with an error: then nothing is known of it.
    if (gdk_x11_display_error_trap_pop(gdk) != 0) return std::nullopt;
    return active;
}

unsigned long x11_window_id(GdkWindow* window) {
    return window != nullptr && GDK_IS_X11_WINDOW(window) ? gdk_x11_window_get_xid(window) : 0;
}

bool x11_set_translucent_background(GdkWindow* window, const GdkRGBA& colour) {
    if (window == nullptr || !GDK_IS_X11_WINDOW(window) || !gdk_window_has_native(window)) return false;
    GdkVisual* visual = gdk_window_get_visual(window);
    if (gdk_visual_get_depth(visual) != 32) return false;
    // A 32-bit visual's pixel: alpha in the top byte, the colour premultiplied by it in the others.
    const auto channel = [&](double value) { return (unsigned long)(value * colour.alpha * 255 + 0.5); };
    const unsigned long pixel = ((unsigned long)(colour.alpha * 255 + 0.5) << 24) | (channel(colour.red) << 16) |
                                (channel(colour.green) << 8) | channel(colour.blue);
    XSetWindowBackground(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), pixel);
    return true;
}

void x11_make_frame_transparent(GdkWindow* window) {
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
    GdkDisplay* gdk = gdk_window_get_display(window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    const Window own = gdk_x11_window_get_xid(window);
    gdk_x11_display_error_trap_push(gdk);
    Window top = own;
    for (;;) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) {
            top = None;
            break;
        }
        if (children != nullptr) XFree(children);
        if (parent == None || parent == root) break;
        top = parent;
    }
    if (top != None && top != own) {
        const unsigned long transparent = 0;
        XChangeProperty(display, top, XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&transparent), 1);
    }
    // A frame destroyed meanwhile answers with an error: then there is nothing left to show.
    gdk_x11_display_error_trap_pop_ignored(gdk);
}

}  // namespace ambrel::platform::linux_host
