// The notification-area icon, its menu items and its pop-up menu.
#include "platform/win32/tray_icon.h"

#include <shellapi.h>

#include "platform/win32/tray_text.h"

namespace ambrel::platform::win32_host {
namespace {

using Event = host::TrayIconEvent;

// Call it straight after the failed call, before another Windows call replaces the thread's last
// error.
std::string error_text(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

// One user action can bring several notifications, and only some become events. NIN_SELECT and
// WM_CONTEXTMENU give none, because the button messages beside them have already reported the
// click.
std::optional<host::TrayIconEvent> icon_event_of(UINT notification) {
    switch (notification) {
        case WM_LBUTTONDOWN: return Event{Event::Kind::click, Event::Button::left, Event::ButtonState::down};
        case WM_LBUTTONUP: return Event{Event::Kind::click, Event::Button::left, Event::ButtonState::up};
        // Takes the place of the second press: a double click arrives as down, up, double click,
        // up.
        case WM_LBUTTONDBLCLK: return Event{Event::Kind::double_click, Event::Button::left, Event::ButtonState::down};
        case WM_RBUTTONDOWN: return Event{Event::Kind::click, Event::Button::right, Event::ButtonState::down};
        case WM_RBUTTONUP: return Event{Event::Kind::click, Event::Button::right, Event::ButtonState::up};
        case WM_RBUTTONDBLCLK: return Event{Event::Kind::double_click, Event::Button::right, Event::ButtonState::down};
        case WM_MBUTTONDOWN: return Event{Event::Kind::click, Event::Button::middle, Event::ButtonState::down};
        case WM_MBUTTONUP: return Event{Event::Kind::click, Event::Button::middle, Event::ButtonState::up};
        case WM_MBUTTONDBLCLK: return Event{Event::Kind::double_click, Event::Button::middle, Event::ButtonState::down};
        case WM_MOUSEMOVE: return Event{Event::Kind::move};
        case NIN_POPUPOPEN: return Event{Event::Kind::enter};
        case NIN_POPUPCLOSE: return Event{Event::Kind::leave};
        // Choosing the icon by keyboard sends no button message, so it is reported as a released
        // left click.
        case NIN_KEYSELECT: return Event{Event::Kind::click, Event::Button::left, Event::ButtonState::up};
        default: return std::nullopt;
    }
}

// --- Menu items ----------------------------------------------------------------------------------------------

TrayMenuItem::TrayMenuItem(std::shared_ptr<UiWindow> ui, UINT command, const host::MenuItemSpec& params)
    : ui_(std::move(ui)),
      id_(params.id),
      command_(command),
      check_(params.checked.has_value()),
      enabled_(params.enabled),
      label_(menu_label_of(params.text)),
      checked_(params.checked.value_or(false)) {}

// An item belongs to one menu at most. The menu is remembered only once Windows has taken the
// item, so a failed append can be tried again.
host::Status TrayMenuItem::append_to(HMENU menu) {
    if (menu_ != nullptr) return host::Status::failed("\"" + id_ + "\" is in a menu already");
    const UINT flags = MF_STRING | (checked_ ? MF_CHECKED : MF_UNCHECKED) | (enabled_ ? MF_ENABLED : MF_GRAYED);
    if (!AppendMenuW(menu, flags, command_, label_.c_str()))
        return host::Status::failed(error_text("cannot add to the menu"));
    menu_ = menu;
    return {};
}

host::Status TrayMenuItem::set_text(std::string_view text) {
    return ui_->run([&]() -> host::Status {
        // Stored even while the item is in no menu; append_to then uses the latest label. The same
        // holds for the check mark in set_checked.
        label_ = menu_label_of(text);
        if (menu_ == nullptr) return {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = label_.data();
        // FALSE makes the second argument a command id instead of a position.
        if (!SetMenuItemInfoW(menu_, command_, FALSE, &info))
            return host::Status::failed(error_text("cannot set the text"));
        return {};
    });
}

host::Status TrayMenuItem::set_checked(bool checked) {
    // An item is a check item when its spec gave a checked value at all, even false.
    if (!check_) return host::Status::failed("\"" + id_ + "\" is not a check item");
    return ui_->run([&]() -> host::Status {
        checked_ = checked;
        if (menu_ == nullptr) return {};
        // The call returns the previous state, and -1 only when the menu has no such command.
        if (CheckMenuItem(menu_, command_, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) == DWORD(-1)) {
            return host::Status::failed("\"" + id_ + "\" is not in its menu");
        }
        return {};
    });
}

// --- The menu ------------------------------------------------------------------------------------------------

host::Result<std::shared_ptr<TrayMenu>> TrayMenu::create(std::shared_ptr<UiWindow> ui) {
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return host::Error{error_text("cannot make the menu")};
    return std::shared_ptr<TrayMenu>(new TrayMenu(std::move(ui), menu));
}

// Items may be held elsewhere and outlive the menu, so they are detached before the handle they
// refer to is destroyed.
TrayMenu::~TrayMenu() {
    for (const auto& item : items_) item->detach();
    DestroyMenu(menu_);
}

host::Status TrayMenu::append(const std::shared_ptr<host::MenuItem>& item) {
    // The cast gives null for a null item or one of another class, and both are refused.
    auto ours = std::dynamic_pointer_cast<TrayMenuItem>(item);
    if (!ours) return host::Status::failed("the item was not made by this host");
    return ui_->run([&]() -> host::Status {
        if (auto added = ours->append_to(menu_); !added.ok()) return added;
        // Kept only after Windows accepted the item, so item_for finds just what the menu shows;
        // the shared pointer keeps it alive as long as the menu.
        items_.push_back(std::move(ours));
        return {};
    });
}

std::shared_ptr<TrayMenuItem> TrayMenu::item_for(UINT command) const {
    for (const auto& item : items_) {
        if (item->command() == command) return item;
    }
    return nullptr;
}

// --- The icon ------------------------------------------------------------------------------------------------

NotifyIcon::NotifyIcon(std::shared_ptr<UiWindow> ui, UINT icon_id, host::TrayIconSpec params)
    : ui_(std::move(ui)), icon_id_(icon_id), spec_(std::move(params)), tooltip_(tooltip_of(spec_.tooltip)) {
    if (spec_.icon) icon_ = icon_of(*spec_.icon);
}

// Fills in the current image and tooltip on each call, while the flags tell the shell which fields
// to read. The window and the id together identify the icon, so they must stay the same from add
// to delete.
NOTIFYICONDATAW NotifyIcon::data(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = ui_->handle();
    data.uID = icon_id_;
    data.uFlags = flags;
    data.uCallbackMessage = kNotifyMessage;
    data.hIcon = icon_.get();
    tooltip_.copy(data.szTip, kTooltipUnits - 1);  // the tooltip fits, and the rest of szTip stays NUL
    return data;
}

// Runs again whenever the taskbar announces itself. The version belongs to the shell's
// registration of the icon, so it has to be set anew after each add.
host::Status NotifyIcon::add() {
    if (removed_) return host::Status::failed("the tray icon was removed");
    NOTIFYICONDATAW icon = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    // The taskbar also announces itself on some display changes while it still holds the icon, and an add of an
    // icon it holds is refused.
    Shell_NotifyIconW(NIM_DELETE, &icon);
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) return host::Status::failed(error_text("the shell refused the tray icon"));
    icon.uVersion = NOTIFYICON_VERSION_4;
    if (!Shell_NotifyIconW(NIM_SETVERSION, &icon)) {
        // The older notifications carry neither the icon's id nor the point; such an icon would be deaf.
        Shell_NotifyIconW(NIM_DELETE, &icon);
        return host::Status::failed(error_text("the shell has no version-4 tray icons"));
    }
    // Set only after both steps worked; modify and remove rely on it to know whether the shell
    // holds the icon.
    shown_ = true;
    return {};
}

// Removal is final: add and modify fail from here on, so a taskbar restart cannot bring the icon
// back. Calling it again does nothing more.
void NotifyIcon::remove() {
    if (shown_) {
        NOTIFYICONDATAW icon = data(0);
        Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    shown_ = false;
    removed_ = true;
}

host::Status NotifyIcon::modify(UINT flags, const char* what) {
    if (removed_) return host::Status::failed("the tray icon was removed");
    // An icon not shown yet is no failure: the caller has stored the new value, and the next add
    // hands it to the shell.
    if (!shown_) return {};
    NOTIFYICONDATAW icon = data(flags);
    if (!Shell_NotifyIconW(NIM_MODIFY, &icon)) return host::Status::failed(error_text(what));
    return {};
}

host::Status NotifyIcon::set_icon(const std::optional<host::TrayImage>& image) {
    return ui_->run([&]() -> host::Status {
        // The new icon is built aside, so an image that cannot be converted leaves the present one
        // in place. No image at all leaves `next` empty, which clears the icon.
        UniqueIcon next;
        if (image) {
            next = icon_of(*image);
            if (!next) return host::Status::failed("the image cannot be made an icon");
        }
        icon_ = std::move(next);
        return modify(NIF_ICON, "the shell refused the image");
    });
}

host::Status NotifyIcon::set_tooltip(std::string_view tooltip) {
    return ui_->run([&]() -> host::Status {
        tooltip_ = tooltip_of(tooltip);
        return modify(NIF_TIP | NIF_SHOWTIP, "the shell refused the tooltip");
    });
}

// The event callback runs before the menu opens. With menu_on_left_click, a left click reports its
// release through WM_LBUTTONUP and opens the menu on the NIN_SELECT; NIN_KEYSELECT does both in
// one call. WM_CONTEXTMENU opens the menu whatever that setting says.
void NotifyIcon::on_notification(UINT notification, POINT at) {
    if (const auto event = icon_event_of(notification); event && spec_.on_icon_event) spec_.on_icon_event(*event);
    const bool selected = notification == NIN_SELECT || notification == NIN_KEYSELECT;
    if (notification == WM_CONTEXTMENU || (spec_.menu_on_left_click && selected)) pop_up_menu(at);
}

void NotifyIcon::pop_up_menu(POINT at) {
    // This shared pointer keeps the menu alive while it is open, as other messages are handled
    // meanwhile.
    const auto menu = std::dynamic_pointer_cast<TrayMenu>(spec_.menu);
    if (!menu) return;
    // The menu closes on a click elsewhere only when its window is in front; the empty message after it lets the
    // next menu open on the first click.
    const HWND window = ui_->handle();
    SetForegroundWindow(window);
    // The system setting says which side of the point menus open on; the bottom alignment below
    // puts the menu above the point.
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    // Blocks until the menu closes. TPM_RETURNCMD makes the result the chosen command id, and
    // TPM_NONOTIFY keeps the window from being told as well. Closing without a choice gives 0, so
    // no item may have that id.
    const UINT chosen =
        UINT(TrackPopupMenuEx(menu->handle(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align,
                              at.x, at.y, window, nullptr));
    PostMessageW(window, WM_NULL, 0, 0);
    if (chosen == 0) return;
    if (const auto item = menu->item_for(chosen); item && spec_.on_menu_event) spec_.on_menu_event({item->id()});
}

}  // namespace ambrel::platform::win32_host
