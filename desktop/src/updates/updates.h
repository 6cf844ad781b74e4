// The update loop, one check with its download, the tray item's action, and installing the pending update.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "host/tray.h"
#include "host/updater.h"
#include "shell/app.h"

namespace ambrel::updates {

// The tray's update item and the downloaded update waiting to be installed; exists only with the updater.
struct PendingUpdate {
    std::shared_ptr<host::MenuItem> item;
    // Held only to test, fill or empty `pending`.
    std::mutex mutex;
    std::optional<std::pair<host::Update, std::vector<std::uint8_t>>> pending;
};

inline constexpr auto kTick = std::chrono::seconds(60);
inline constexpr auto kCheckEvery = std::chrono::seconds(21'600);
inline constexpr auto kIdleBeforeInstall = std::chrono::milliseconds(600'000);

// Registers `PendingUpdate` with the item and starts the loop on a thread of its own. UI thread; never blocks.
void start_update_loop(const AppHandle& app, std::shared_ptr<host::MenuItem> item);

// A check at once, then ticks of 60 s: an install when the user has been idle for more than 600 s and an
// update waits, and a check after every 360th tick. Never returns; off the UI thread.
[[noreturn]] void update_loop(const AppHandle& app);

// One check and, when it finds a release, its download, with the item's texts of each stage. Blocks on the
// network; off the UI thread.
void update_check_once(const AppHandle& app, bool manual);

// Whether a downloaded update waits. Any thread.
bool update_pending(const App& app);

// The update item's action: installs a waiting update, else starts a manual check on a thread of its own.
// UI thread.
void check_or_install_update(const AppHandle& app);

// Takes the waiting update, stops the tracker, saves the shown window's place, runs the installer and
// restarts the program. Returns when nothing waited or installing failed. Any thread.
void install_pending_update(const AppHandle& app);

}  // namespace ambrel::updates
