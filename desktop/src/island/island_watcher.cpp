// The island watcher's ticks.
#include "island/island_watcher.h"

#include "shell/events.h"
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
    if (!app_->window_state().step_aside(now_quiet)) return false;
    const auto window = messenger_window(*app_);
    if (!window) return false;

    // The move and the window's change are made on the UI thread, where page commands move the window too, so
    // that a messenger window shown in between is never hidden or overwritten.
    if (now_quiet) {
        if (!app_->window_state().island_shown()) return false;
        host.post([app = app_, window] {
            if (app->window_state().hide_island()) (void)window->hide();
        });
        return true;
    }
    if (current_style(*app_) == kStyleTray) return false;
    host.post([app = app_, window] {
        if (app->window_state().bring_island_back()) (void)window->show();
    });
    return false;
}

void IslandWatcher::away_test(bool island_hidden) {
    if (island_hidden || !app_->window_state().island_shown()) {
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
