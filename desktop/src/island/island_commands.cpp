// The page's island commands: its size, which also gives the window the island's form and shows it, and hiding.
#include "island/island_commands.h"

#include <algorithm>

#include "style/style.h"

namespace ambrel {

namespace {

constexpr host::Rgba kTransparent{0, 0, 0, 0};

// The island's largest window, cut to the monitor: the system's window keeps it while the island morphs inside.
host::LogicalSize island_extent(const std::optional<host::Monitor>& monitor) {
    if (!monitor) return {kIslandMaxWidth, kIslandMaxHeight};
    const double scale = monitor->scale_factor;
    return {std::min(kIslandMaxWidth, monitor->bounds.size.width / scale),
            std::min(kIslandMaxHeight, monitor->bounds.size.height / scale)};
}

// Frameless, shadowless, on top, fixed, without a task bar entry, transparent, of one extent whatever its size.
// Each step's failure is ignored.
void apply_island_form(host::Window& window, host::LogicalSize extent) {
    (void)window.set_fixed_extent(extent);
    (void)window.set_decorations(false);
    (void)window.set_shadow(false);
    (void)window.set_always_on_top(true);
    (void)window.set_resizable(false);
    (void)window.set_skip_taskbar(true);
    (void)window.set_min_size(host::LogicalSize{0, 0});
    if (window.set_background_color(kTransparent)) (void)window.set_webview_background_color(kTransparent);
}

// The part of `box` inside a window of this size; a box that misses the window is left empty.
host::LogicalRect within(host::LogicalRect box, double width, double height) {
    const double left = std::clamp(box.position.x, 0.0, width);
    const double top = std::clamp(box.position.y, 0.0, height);
    const double right = std::clamp(box.position.x + box.size.width, left, width);
    const double bottom = std::clamp(box.position.y + box.size.height, top, height);
    return {{left, top}, {right - left, bottom - top}};
}

}  // namespace

void set_island_size(const App& app, double width, double height, std::optional<host::LogicalRect> shape) {
    const auto window = messenger_window(app);
    if (!window) return;
    WindowState& state = app.window_state();
    const std::uint8_t where = state.where();
    if (where == kWhereMessenger) return;
    const auto monitor = app.host().primary_monitor();
    if (where != kWhereIsland) apply_island_form(*window, island_extent(monitor));

    const double w = std::min(kIslandMaxWidth, std::max(kIslandMinWidth, width));
    const double h = std::min(kIslandMaxHeight, std::max(kIslandMinHeight, height));
    (void)window->set_size(host::LogicalSize{w, h});
    // The window holds room for the shape's shadow and glow: the pointer there reaches what lies beneath.
    (void)window->set_input_region(shape ? std::optional(within(*shape, w, h)) : std::nullopt);
    if (monitor) {
        const double scale = monitor->scale_factor;
        const double x = monitor->bounds.position.x / scale + (monitor->bounds.size.width / scale - w) * 0.5;
        const double y = monitor->bounds.position.y / scale;
        (void)window->set_position(host::LogicalPosition{x, y});
    }

    if (!state.show_island()) return;
    (void)window->show();
    app.host().diagnostic("ambrel-desktop: island shown");
}

void hide_island(const App& app) {
    if (current_style(app) != kStyleTray || !app.window_state().hide_island()) return;
    if (const auto window = messenger_window(app)) (void)window->hide();
    app.host().diagnostic("ambrel-desktop: island hidden");
}

}  // namespace ambrel
