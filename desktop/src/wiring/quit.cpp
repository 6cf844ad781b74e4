// The program's one way out: the tracker stops first, then the shell's threads, then the shown window's place is
// saved.
#include "wiring/quit.h"

#include "messenger/messenger_window.h"
#include "tracker.h"

namespace ambrel {

void quit_program(const AppHandle& app) {
    if (const auto tracker = app->state<Tracker>()) tracker_stop(*tracker);
    app->runtime().stop();
    messenger::save_place_if_shown(*app);
    app->host().exit(0);
}

}  // namespace ambrel
