// The tray's factory and the routing of its notifications: an icon's by the id in the message, the taskbar's
// restart to every icon.
#include "platform/win32/notification_area.h"

#include <windowsx.h>

#include <algorithm>

namespace ambrel::platform::win32_host {

host::Result<std::unique_ptr<NotificationArea>> NotificationArea::create() {
    std::unique_ptr<NotificationArea> area(new NotificationArea());
    auto window = UiWindow::create([raw = area.get()](UINT message, WPARAM wparam, LPARAM lparam) {
        return raw->on_message(message, wparam, lparam);
    });
    if (!window.ok()) return window.error();
    area->ui_ = std::move(window.value());
    area->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    return area;
}

NotificationArea::~NotificationArea() {
    ui_->detach_handler();  // items and icons held elsewhere keep the window, not this
    const std::lock_guard lock(icons_mutex_);
    for (const auto& icon : icons_) icon->remove();
}

host::Result<std::shared_ptr<host::MenuItem>> NotificationArea::create_menu_item(host::MenuItemSpec params) {
    if (!ui_->on_ui_thread()) return host::Error{"menus are built on the UI thread"};
    return std::shared_ptr<host::MenuItem>(std::make_shared<TrayMenuItem>(ui_, next_command_++, params));
}

host::Result<std::shared_ptr<host::Menu>> NotificationArea::create_menu() {
    if (!ui_->on_ui_thread()) return host::Error{"menus are built on the UI thread"};
    auto menu = TrayMenu::create(ui_);
    if (!menu.ok()) return menu.error();
    return std::shared_ptr<host::Menu>(menu.value());
}

host::Status NotificationArea::build_tray(host::TrayIconSpec params) {
    if (!ui_->on_ui_thread()) return host::Status::failed("the tray is built on the UI thread");
    if (find_tray(params.id)) return host::Status::failed("a tray icon \"" + params.id + "\" exists already");
    std::shared_ptr<NotifyIcon> icon;
    {
        const std::lock_guard lock(icons_mutex_);
        icon = std::make_shared<NotifyIcon>(ui_, UINT(icons_.size() + 1), std::move(params));
        icons_.push_back(icon);
    }
    // Refused only while there is no taskbar to hold it; its announcement adds it.
    static_cast<void>(icon->add());
    return {};
}

std::shared_ptr<host::TrayIcon> NotificationArea::find_tray(std::string_view id) {
    const std::lock_guard lock(icons_mutex_);
    const auto found = std::find_if(icons_.begin(), icons_.end(), [&](const auto& icon) { return icon->id() == id; });
    return found == icons_.end() ? nullptr : *found;
}

std::optional<LRESULT> NotificationArea::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    const bool taskbar_back = taskbar_created_ != 0 && message == taskbar_created_;
    if (message != NotifyIcon::kNotifyMessage && !taskbar_back) return std::nullopt;
    // A copy, so that a handler may build or find icons meanwhile.
    std::vector<std::shared_ptr<NotifyIcon>> icons;
    {
        const std::lock_guard lock(icons_mutex_);
        icons = icons_;
    }
    if (taskbar_back) {
        for (const auto& icon : icons) static_cast<void>(icon->add());
        return 0;
    }
    // Version 4: the notification and the icon's id in lparam, the point in wparam.
    const UINT notification = LOWORD(lparam);
    const UINT icon_id = HIWORD(lparam);
    const POINT at{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    for (const auto& icon : icons) {
        if (icon->icon_id() == icon_id) icon->on_notification(notification, at);
    }
    return 0;
}

}  // namespace ambrel::platform::win32_host
