// The tray on Windows: a notification-area icon (Shell_NotifyIconW, version 4 notifications) with a pop-up menu,
// its changes made on the UI thread through the UI window that receives its notifications.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/tray.h"
#include "platform/win32/tray_icon_image.h"
#include "platform/win32/ui_window.h"

namespace ambrel::platform::win32_host {

// What a version-4 notification (the low word of its lparam) means as an icon event; none for the notifications
// that are no icon event (the selection that follows a button's release, the context-menu request, balloons).
// The keyboard's selection of the icon counts as a released left click, as the left click opens the program.
std::optional<host::TrayIconEvent> icon_event_of(UINT notification);

class TrayMenuItem final : public host::MenuItem {
public:
    TrayMenuItem(std::shared_ptr<UiWindow> ui, UINT command, const host::MenuItemSpec& params);
    const std::string& id() const override { return id_; }
    host::Status set_text(std::string_view text) override;
    host::Status set_checked(bool checked) override;

    UINT command() const { return command_; }
    // UI thread: puts the item at the end of `menu`; fails when it is in a menu already.
    host::Status append_to(HMENU menu);
    // UI thread: the menu is going.
    void detach() { menu_ = nullptr; }

private:
    const std::shared_ptr<UiWindow> ui_;
    const std::string id_;
    const UINT command_;
    const bool check_;
    const bool enabled_;
    // UI thread only.
    std::wstring label_;
    bool checked_;
    HMENU menu_ = nullptr;
};

class TrayMenu final : public host::Menu {
public:
    // UI thread.
    static host::Result<std::shared_ptr<TrayMenu>> create(std::shared_ptr<UiWindow> ui);
    ~TrayMenu() override;
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;
    host::Status append(const std::shared_ptr<host::MenuItem>& item) override;

    // UI thread.
    HMENU handle() const { return menu_; }
    std::shared_ptr<TrayMenuItem> item_for(UINT command) const;

private:
    TrayMenu(std::shared_ptr<UiWindow> ui, HMENU menu) : ui_(std::move(ui)), menu_(menu) {}

    const std::shared_ptr<UiWindow> ui_;
    const HMENU menu_;
    std::vector<std::shared_ptr<TrayMenuItem>> items_;
};

class NotifyIcon final : public host::TrayIcon {
public:
    // The window message that carries the icon's notifications to the UI window.
    static constexpr UINT kNotifyMessage = UiWindow::kFirstFreeMessage;

    NotifyIcon(std::shared_ptr<UiWindow> ui, UINT icon_id, host::TrayIconSpec params);
    const std::string& id() const override { return spec_.id; }
    // Both are kept while the shell has no taskbar, and shown once the icon is added.
    host::Status set_icon(const std::optional<host::TrayImage>& image) override;
    host::Status set_tooltip(std::string_view tooltip) override;

    // UI thread from here on.
    UINT icon_id() const { return icon_id_; }
    // Adds the icon to the notification area, as at start and again when the taskbar comes back; fails when the
    // shell refuses it or the icon was removed.
    host::Status add();
    // Takes the icon out of the notification area for good; later changes fail.
    void remove();
    // Whether the notification area holds the icon.
    bool shown() const { return shown_; }
    // A notification for this icon, with the point it names in screen coordinates.
    void on_notification(UINT notification, POINT at);

private:
    NOTIFYICONDATAW data(UINT flags) const;
    host::Status modify(UINT flags, const char* what);
    void pop_up_menu(POINT at);

    const std::shared_ptr<UiWindow> ui_;
    const UINT icon_id_;
    host::TrayIconSpec spec_;
    // UI thread only.
    UniqueIcon icon_;
    std::wstring tooltip_;
    bool shown_ = false;
    bool removed_ = false;
};

}  // namespace ambrel::platform::win32_host
