// The program's tray on Windows: its menus and notification-area icons, each found by its id, with the UI
// window that their notifications reach.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "host/tray.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/ui_window.h"

namespace ambrel::platform::win32_host {

class NotificationArea {
public:
    // On the UI thread, which must run a message loop for the tray to hear its clicks.
    static host::Result<std::unique_ptr<NotificationArea>> create();
    // UI thread: every icon leaves the notification area.
    ~NotificationArea();
    NotificationArea(const NotificationArea&) = delete;
    NotificationArea& operator=(const NotificationArea&) = delete;

    // UI thread.
    host::Result<std::shared_ptr<host::MenuItem>> create_menu_item(host::MenuItemSpec params);
    host::Result<std::shared_ptr<host::Menu>> create_menu();
    // UI thread. Fails for an id in use. An icon the shell refuses now, as before the taskbar is up at login, is
    // kept and added when the taskbar announces itself.
    host::Status build_tray(host::TrayIconSpec params);
    // Any thread; never blocks for long.
    std::shared_ptr<host::TrayIcon> find_tray(std::string_view id);

private:
    NotificationArea() = default;
    std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam);

    std::shared_ptr<UiWindow> ui_;
    UINT taskbar_created_ = 0;
    UINT next_command_ = 1;   // 0 is the pop-up menu's "nothing chosen"
    std::mutex icons_mutex_;  // held only to change or search the list
    std::vector<std::shared_ptr<NotifyIcon>> icons_;
};

}  // namespace ambrel::platform::win32_host
