// The tray icon with its menu as the start-up step builds it, and the handlers of its clicks and items.
#pragma once

#include <functional>
#include <memory>

#include "host/tray.h"
#include "shell/app.h"

namespace ambrel::tray {

inline constexpr const char* kTrayId = "ambrel";
inline constexpr const char* kTrayTooltip = "Ambrel";

// What the menu calls of launch at login, of the updates and of the program's way out.
struct TrayHooks {
    // Whether the program starts at login now.
    std::function<bool(const App&)> launch_at_login_enabled;
    // Turns it on or off; the result is not looked at.
    std::function<bool(const App&, bool on)> set_launch_at_login;
    // With the updater only: takes the "update" item before it is appended (the update side keeps it and
    // starts its loop).
    std::function<void(const AppHandle&, std::shared_ptr<host::MenuItem> update_item)> start_updates;
    // The "update" item's action.
    std::function<void(const AppHandle&)> check_or_install_update;
    // The "quit" item's action.
    std::function<void(const AppHandle&)> quit;
};

// Builds the menu ("Open Ambrel", "Open at login", "Check for updates" with the updater, "Quit Ambrel") and
// the icon "ambrel" with the plain logo and the tooltip "Ambrel". UI thread; the host's error when an item,
// the menu or the icon cannot be made.
host::Status build_tray(const AppHandle& app, bool updater_configured, TrayHooks hooks);

// A released left click opens the program; every other icon event does nothing. UI thread.
void on_tray_icon_event(const AppHandle& app, const host::TrayIconEvent& event);
// Dispatches on the item's id; an unknown id does nothing. UI thread.
void on_tray_menu_event(const AppHandle& app, const host::MenuEvent& event, host::MenuItem& login_item,
                        const TrayHooks& hooks);

}  // namespace ambrel::tray
