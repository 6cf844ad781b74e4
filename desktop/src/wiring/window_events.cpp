// Handling the one window's events.
#include "wiring/window_events.h"

#include "messenger/messenger_window.h"
#include "shell/events.h"

namespace ambrel {

// Keeps the remembered place current while the messenger is up, and turns a close into hiding so
// that the window can be shown again.
void on_window_event(const App& app, host::Window&, host::WindowEvent& event) {
    using Kind = host::WindowEvent::Kind;
    switch (event.kind()) {
        case Kind::moved:
        case Kind::resized:
            // The same window also serves as the island, whose moves must not overwrite the
            // messenger's place.
            if (!app.window_state().messenger_shown()) return;
            if (const auto window = messenger_window(app)) messenger::place_changed(app, *window);
            return;
        case Kind::close_requested:
            event.refuse_close();
            // The result tells whether the messenger was shown, so closing a hidden one sends no
            // event.
            if (messenger::hide_messenger(app)) (void)emit_flag(app, kEventVisibility, false);
            return;
        default: return;
    }
}

}  // namespace ambrel
