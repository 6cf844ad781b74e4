// The island watcher's ticks.
#include "island/island_watcher.h"

#include "island/stepped_aside.h"
#include "shell/events.h"
#include "shell/states.h"
#include "style/style.h"

namespace ambrel {

namespace {

bool quiet(std::optional<host::NotificationState> state) {
    using host::NotificationState;
    return state == NotificationState::busy || state == NotificationState::running_full_screen ||
           state == NotificationState::presentation_mode;
}

}  // namespace

void IslandWatcher::tick() {
    ++ticks_;
    const bool island_hidden = ticks_ % kStepAsideEvery == 0 && step_aside_test();
    away_test(island_hidden);
}

bool IslandWatcher::step_aside_test() {
    auto& host = app_->host();
    const bool now_quiet = quiet(host.notification_state());
    const auto stepped_aside = app_->state<island::SteppedAside>();
    if (!stepped_aside || stepped_aside->value.exchange(now_quiet) == now_quiet) return false;
    const auto window = messenger_window(*app_);
    if (!window) return false;

    // Read and act on the UI thread, where page commands change `Where` too, so that a messenger window shown
    // in between is never hidden or overwritten.
    if (now_quiet) {
        if (get_where(*app_) != kWhereIsland) return false;
        host.post([app = app_, window] {
            if (get_where(*app) != kWhereIsland) return;
            (void)window->hide();
            set_where(*app, kWhereHidden);
        });
        return true;
    }
    if (current_style(*app_) == kStyleTray) return false;
    host.post([app = app_, window] {
        if (get_where(*app) != kWhereHidden) return;
        (void)window->show();
        set_where(*app, kWhereIsland);
    });
    return false;
}

void IslandWatcher::away_test(bool island_hidden) {
    if (island_hidden || get_where(*app_) != kWhereIsland) {
        armed_ = false;
        misses_ = 0;
        return;
    }
    if (app_->host().foreground() == host::Foreground::ours) {
        misses_ = 0;
        armed_ = true;
        return;
    }
    if (!armed_) return;
    if (++misses_ >= kAwayMisses) {
        (void)emit_signal(*app_, kEventAway);
        armed_ = false;
    }
}

void foreground_away_watch(AppHandle app) {
    IslandWatcher watcher(app);
    for (;;) {
        app->host().sleep_for(kIslandTick);
        watcher.tick();
    }
}

}  // namespace ambrel
