// The messenger window's showing, hiding and place keeping.
#include "messenger/messenger_window.h"

#include "messenger/front_watcher.h"
#include "messenger/placement.h"
#include "shell/events.h"
#include "style/style.h"

namespace ambrel::messenger {

namespace {

// The frame, task bar entry and minimum size of the messenger window, which takes its size itself (the island's
// window keeps one extent) and the pointer all over (the island takes it on its shape only); each failure is
// ignored.
void give_messenger_form(host::Window& window) {
    (void)window.set_fixed_extent(std::nullopt);
    (void)window.set_decorations(true);
    (void)window.set_shadow(true);
    (void)window.set_always_on_top(false);
    (void)window.set_resizable(true);
    (void)window.set_skip_taskbar(false);
    (void)window.set_min_size(kMinSize);
    (void)window.set_input_region(std::nullopt);
    // The web view's background follows only when the window accepted its own.
    if (window.set_background_color(kMessengerBackground)) {
        (void)window.set_webview_background_color(kMessengerBackground);
    }
}

}  // namespace

void show_messenger(const AppHandle& app) {
    const auto window = messenger_window(*app);
    if (!window) return;
    WindowState& state = app->window_state();
    const std::uint8_t where = state.where();
    if (where != kWhereMessenger) {
        // The island is taken off the screen first, so its change of frame, size and position
        // happens while hidden.
        if (where == kWhereIsland) (void)window->hide();
        give_messenger_form(*window);
        const Place place = choose_place(*app);
        {
            // Held only for the assignment: choose_place has returned by now, and it takes the
            // same mutex itself.
            const std::lock_guard lock(state.messenger().mutex);
            state.messenger().place = place;
        }
        // Until place_changed sets this again, save_place does not ask the window where it is. A
        // window hidden straight after being shown therefore keeps the place chosen here, not a
        // position from before the move took effect.
        state.messenger().place_taken = false;
        (void)window->set_size(host::PhysicalSize{place.width, place.height});
        (void)window->set_position(host::PhysicalPosition{place.x, place.y});
        (void)window->show();
        // Maximized last, after the normal size and position are set, so that restoring the window
        // can return to them.
        if (place.maximized) (void)window->maximize();
    }
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
    // The showing is marked only after the window calls above. No generation means no new showing
    // began, so no event is sent and no second watcher started; otherwise the number ties the new
    // watcher to this showing.
    const auto generation = state.show_messenger();
    if (!generation) return;

    app->host().diagnostic("ambrel-desktop: window open");
    (void)emit_flag(*app, kEventVisibility, true);
    (void)app->runtime().start("", [app, generation = *generation] { foreground_watcher(app, generation); });
}

bool hide_messenger(const App& app) {
    const auto window = messenger_window(app);
    // The window is tested first, so without one the state stays as it was.
    if (!window || !app.window_state().hide_messenger()) return false;
    // Saved before the window is hidden, so its position and size are read while it is still up.
    save_place(app, *window, true);
    (void)window->hide();
    app.host().diagnostic("ambrel-desktop: window closed");
    return true;
}

void save_place(const App& app, host::Window& window, bool write) {
    Messenger& state = app.window_state().messenger();
    const bool minimized = window.is_minimized().value_or(false);
    const bool maximized = window.is_maximized().value_or(false);
    std::optional<host::PhysicalPosition> position;
    std::optional<host::PhysicalSize> size;
    // A minimized or maximized window's bounds are not its normal place, so they are not queried.
    if (!minimized && !maximized && state.place_taken) {
        position = window.outer_position();
        size = window.inner_size();
    }

    Place kept;
    {
        const std::lock_guard lock(state.mutex);
        // Both queries must succeed; if one fails, the old place stays whole and is not half
        // replaced.
        if (position && size) state.place = Place{position->x, position->y, size->width, size->height, false};
        if (!write || !state.place) return;
        // A window at 100,50 of 800x600 that is then maximized keeps those four numbers and gains
        // the flag. A minimized one leaves the flag as it was.
        if (!minimized) state.place->maximized = maximized;
        // The copy lets the file be written after the lock is released.
        kept = *state.place;
    }
    // The lock covers the state only; no thread waits on the disk for it.
    auto& host = app.host();
    const auto dir = host.app_data_dir();
    if (!dir) return;
    (void)host.create_dirs(*dir);
    (void)host.write_file(*dir / kPlaceFileName, format_place(kept));
}

void place_changed(const App& app, host::Window& window) {
    // Must come before the call below, which would otherwise skip the window's queries.
    app.window_state().messenger().place_taken = true;
    save_place(app, window, false);
}

void save_place_if_shown(const App& app) {
    if (!app.window_state().messenger_shown()) return;
    if (const auto window = messenger_window(app)) save_place(app, *window, true);
}

void show_main_window(const AppHandle& app) {
    if (current_style(*app) == kStyleTray) {
        show_messenger(app);
        return;
    }
    if (const auto window = messenger_window(*app)) (void)window->set_focus();
    (void)emit_signal(*app, kEventOpen);
}

}  // namespace ambrel::messenger
