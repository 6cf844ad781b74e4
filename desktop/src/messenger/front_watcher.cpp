// The front watcher's passes.
#include "messenger/front_watcher.h"

#include "shell/diagnostics.h"
#include "shell/events.h"

namespace ambrel {

// Polls whether the messenger window is in front and, on a change only, stores the shared flag and
// tells the page. The generation check ends a watcher whose window was hidden and shown again
// between two passes, when the shown test alone would let it run on beside its successor.
bool FrontWatcher::pass() {
    WindowState& window_state = app_->window_state();
    if (window_state.messenger().generation.load() != generation_) return false;
    if (!window_state.messenger_shown()) return false;

    auto& host = app_->host();
    const auto window = messenger_window(*app_);
    const bool minimized = window && window->is_minimized().value_or(false);
    const bool front = !minimized && host.foreground() == host::Foreground::ours;
    // Still empty on the first pass, `last_sent_` equals neither value, so the first state is sent
    // even when it is false.
    if (front == last_sent_) return true;
    window_state.messenger().front.exchange(front);
    if (debug_enabled(host)) {
        host.diagnostic(front ? "ambrel-desktop: window in front" : "ambrel-desktop: window behind");
    }
    (void)emit_flag(*app_, kEventFront, front);
    last_sent_ = front;
    return true;
}

void foreground_watcher(AppHandle app, std::uint64_t generation) {
    FrontWatcher watcher(app, generation);
    while (watcher.pass()) app->host().sleep_for(kFrontPass);
}

}  // namespace ambrel
