// The update side of the shell: checks, downloads, the tray item's texts and installing.
#include "updates/updates.h"

#include "messenger/messenger_window.h"
#include "tracker.h"

namespace ambrel::updates {

namespace {

// Runs the background update checks, keeps a verified installer in memory until it can be
// installed, and shows progress in the tray item's text. The loop thread, a manual check's thread
// and the caller of an install share one state object, whose lock guards the pending update. A
// check fills that slot and an install empties it; the lock is not held during network work, so
// asking whether an update is pending does not wait for a download.
void set_item_text(const PendingUpdate& state, const std::string& text) {
    if (state.item) (void)state.item->set_text(text);
}

}  // namespace

void start_update_loop(const AppHandle& app, std::shared_ptr<host::MenuItem> item) {
    auto state = std::make_shared<PendingUpdate>();
    state->item = std::move(item);
    // The state must be registered before the thread starts, since the loop's first check looks it
    // up and returns early without it.
    app->manage(state);
    (void)app->runtime().start("ambrel-updates", [app] { update_loop(app); });
}

// Checks once at the start and then loops without end, so it needs a thread of its own.
void update_loop(const AppHandle& app) {
    auto& host = app->host();
    update_check_once(app, false);
    std::chrono::seconds elapsed{0};
    for (;;) {
        host.sleep_for(kTick);
        // Adds up sleep time alone; time spent in a check or download does not count towards the
        // next one.
        elapsed += kTick;
        // An unknown idle time counts as not idle, so nothing is installed while the user may be
        // at work.
        if (auto idle = host.time_since_last_input(); idle && *idle > kIdleBeforeInstall && update_pending(*app)) {
            install_pending_update(app);
        }
        if (elapsed >= kCheckEvery) {
            update_check_once(app, false);
            elapsed = std::chrono::seconds{0};
        }
    }
}

void update_check_once(const AppHandle& app, bool manual) {
    auto state = app->state<PendingUpdate>();
    if (!state) return;
    {
        const std::lock_guard lock(state->mutex);
        // A waiting update is kept as it is; checking again would download it a second time.
        if (state->pending) return;
    }
    auto& host = app->host();
    const std::string running = host.package_version();
    auto updater = host.updater();
    auto found =
        updater ? updater->check() : host::Result<std::optional<host::Update>>(host::Error{"no update service"});
    if (!found) {
        host.diagnostic("ambrel-desktop: update check failed: " + found.error().message);
        // A failed background check leaves the item's text alone, and just a check the user asked
        // for reports the failure there.
        if (manual) set_item_text(*state, "Couldn't check for updates");
        return;
    }
    if (!found->has_value()) {
        set_item_text(*state, manual ? "Ambrel " + running + " is up to date" : "Check for updates");
        return;
    }
    host::Update update = std::move(**found);
    set_item_text(*state, "Downloading Ambrel " + update.version + "\u2026");
    auto installer = updater->download(update);
    if (!installer) {
        host.diagnostic("ambrel-desktop: update download failed: " + installer.error().message);
        set_item_text(*state, "Check for updates");
        return;
    }
    set_item_text(*state, "Restart to update to " + update.version);
    const std::lock_guard lock(state->mutex);
    state->pending.emplace(std::move(update), std::move(*installer));
}

bool update_pending(const App& app) {
    auto state = app.state<PendingUpdate>();
    if (!state) return false;
    const std::lock_guard lock(state->mutex);
    return state->pending.has_value();
}

// With an update waiting, the click installs it on the calling thread. Otherwise the check gets
// its own thread, because it blocks on the network.
void check_or_install_update(const AppHandle& app) {
    if (update_pending(*app)) {
        install_pending_update(app);
        return;
    }
    (void)app->runtime().start("ambrel-update-check", [app] { update_check_once(app, true); });
}

void install_pending_update(const AppHandle& app) {
    auto state = app->state<PendingUpdate>();
    if (!state) return;
    std::optional<std::pair<host::Update, std::vector<std::uint8_t>>> taken;
    {
        const std::lock_guard lock(state->mutex);
        // Swapping under the lock empties the slot, so of two callers, such as the idle loop and a
        // click, one gets the update and the other returns below. A failed install does not put it
        // back; a later check has to download it again.
        taken.swap(state->pending);
    }
    if (!taken) return;
    // The tracker is stopped and the window's place saved before the installer runs, because the
    // installer may end the process.
    if (auto tracker = app->state<Tracker>()) tracker_stop(*tracker);
    messenger::save_place_if_shown(*app);
    auto& host = app->host();
    auto updater = host.updater();
    host::Status installed =
        updater ? updater->install(taken->first, taken->second) : host::Status::failed("no update service");
    // Frees the installer's bytes, which are not needed for the restart.
    taken->second = {};
    if (!installed) {
        host.diagnostic("ambrel-desktop: update install failed: " + installed.error().message);
        set_item_text(*state, "Check for updates");
        return;
    }
    // The restart belongs to the UI thread; from the loop's thread it is handed there.
    auto restart = [app, state] {
        if (auto restarted = app->host().restart(); !restarted) {
            app->host().diagnostic("ambrel-desktop: update install failed: " + restarted.error().message);
            set_item_text(*state, "Check for updates");
        }
    };
    if (host.on_ui_thread()) {
        restart();
    } else {
        host.post(restart);
    }
}

}  // namespace ambrel::updates
