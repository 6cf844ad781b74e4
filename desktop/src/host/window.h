// The program's web-view window as the shell sees it: its form, place, visibility, queries and events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/result.h"

namespace ambrel::host {

// How insistently `request_attention` asks for the user.
enum class AttentionKind {
    informational,  // the task bar entry flashes a few times
    critical,       // it flashes until the window comes to the front
};

// Threads: every method may be called from any thread.
// - A change (the methods returning Status) runs at once on the UI thread. From another thread it is posted to
//   the UI thread and not awaited: it returns success as soon as it is posted, never blocks, and its own
//   outcome is lost.
// - A query (the methods returning an optional) runs at once on the UI thread. From another thread it waits
//   for the UI thread's answer: the caller must hold no lock that the UI thread may take. It gives nothing when
//   it fails (the window is gone, the UI thread has stopped).
// A change fails when the window is gone or the windowing system refuses it; the error says which.
class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Status show() = 0;
    virtual Status hide() = 0;
    // Brings the window to the front and gives it the keyboard focus.
    virtual Status set_focus() = 0;
    virtual Status maximize() = 0;
    virtual Status unminimize() = 0;

    // The system's frame and title bar.
    virtual Status set_decorations(bool on) = 0;
    virtual Status set_shadow(bool on) = 0;
    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_resizable(bool on) = 0;
    // Without a task bar entry of its own when on.
    virtual Status set_skip_taskbar(bool on) = 0;
    virtual Status set_min_size(LogicalSize size) = 0;
    // The window's own background, behind its web view.
    virtual Status set_background_color(Rgba colour) = 0;
    // The web view's background, seen where the page draws nothing.
    virtual Status set_webview_background_color(Rgba colour) = 0;

    // The inner (client) size.
    virtual Status set_size(PhysicalSize size) = 0;
    virtual Status set_size(LogicalSize size) = 0;
    // The outer position: the top-left corner of the frame.
    virtual Status set_position(PhysicalPosition position) = 0;
    virtual Status set_position(LogicalPosition position) = 0;
    // The part of the window that takes pointer input, from its inner top-left corner; elsewhere the pointer
    // reaches whatever lies beneath. None: the whole window.
    virtual Status set_input_region(std::optional<LogicalRect> region) = 0;
    // While set, the system's window keeps this size and never moves as the asked size changes: the web view takes
    // the asked size (cut to the extent) and place inside it, transparent around it and letting the pointer
    // through, so the window manager never resizes it. Sizes and places asked and answered stay the web view's.
    // None: the system's window takes the asked size itself, as it does on a screen that nothing composites.
    virtual Status set_fixed_extent(std::optional<LogicalSize> extent) = 0;

    virtual Status request_attention(AttentionKind kind) = 0;

    virtual std::optional<bool> is_minimized() = 0;
    virtual std::optional<bool> is_maximized() = 0;
    virtual std::optional<PhysicalPosition> outer_position() = 0;
    virtual std::optional<PhysicalSize> inner_size() = 0;
};

// What the window tells the program; delivered on the UI thread to the window-event handler.
class WindowEvent {
public:
    enum class Kind {
        moved,
        resized,
        close_requested,
        focused,
        unfocused,
        other,
    };

    explicit WindowEvent(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // Keeps the window open; only a close request can be refused, and only inside the handler.
    void refuse_close() { close_refused_ = kind_ == Kind::close_requested; }
    bool close_refused() const { return close_refused_; }

private:
    Kind kind_;
    bool close_refused_ = false;
};

// A script that the web view runs before the page's own scripts, at every load of the top-level page.
struct InitScript {
    std::string name;  // for diagnostics only
    std::string source;
};

// What the window is built with; every setting is the window's first state, later changed through `Window`.
struct WindowSpec {
    std::string label;
    std::string title;
    // An absolute URL to load; none loads the embedded "index.html".
    std::optional<std::string> url;
    bool visible = false;
    bool resizable = false;
    bool decorations = false;
    bool shadow = false;
    bool always_on_top = true;
    bool skip_taskbar = true;
    bool focused = false;
    bool transparent = true;
    Rgba background{0, 0, 0, 0};
    bool dark_theme = true;
    // Run in this order, top-level page only.
    std::vector<InitScript> init_scripts;
};

}  // namespace ambrel::host
