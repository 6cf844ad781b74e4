// Building the tray and acting on its clicks and menu items.
#include "tray/tray_menu.h"

#include "messenger/messenger_window.h"
#include "tray/render_tray_icon.h"

namespace ambrel::tray {

namespace {

// Builds the tray icon with its menu and routes clicks and menu choices to the main window or to
// the caller's hooks. Items are made first, then appended in display order, and the finished menu
// goes to the host together with two handlers. An absent hook turns its action into nothing. After
// a switch of launch at login the state is read again, so the check mark shows what took effect
// even when the change failed.
void toggle_launch_at_login(const AppHandle& app, host::MenuItem& login_item, const TrayHooks& hooks) {
    if (!hooks.launch_at_login_enabled || !hooks.set_launch_at_login) return;
    (void)hooks.set_launch_at_login(*app, !hooks.launch_at_login_enabled(*app));
    (void)login_item.set_checked(hooks.launch_at_login_enabled(*app));
}

}  // namespace

host::Status build_tray(const AppHandle& app, bool updater_configured, TrayHooks hooks) {
    auto& host = app->host();
    // Without the hook the item starts unchecked.
    const bool login_on = hooks.launch_at_login_enabled && hooks.launch_at_login_enabled(*app);
    auto login = host.create_menu_item({"login", "Open at login", login_on});
    if (!login) return login.error();
    auto quit_item = host.create_menu_item({"quit", "Quit Ambrel", std::nullopt});
    if (!quit_item) return quit_item.error();
    auto show = host.create_menu_item({"show", "Open Ambrel", std::nullopt});
    if (!show) return show.error();
    auto update = host.create_menu_item({"update", "Check for updates", std::nullopt});
    if (!update) return update.error();

    auto menu = host.create_menu();
    if (!menu) return menu.error();
    if (auto appended = (*menu)->append(*show); !appended) return appended;
    if (auto appended = (*menu)->append(*login); !appended) return appended;
    if (updater_configured) {
        // The hook receives the same item that is appended next, so later changes of its text show
        // up in this menu. It must run before `hooks` is moved into the menu handler below.
        if (hooks.start_updates) hooks.start_updates(app, *update);
        if (auto appended = (*menu)->append(*update); !appended) return appended;
    }
    if (auto appended = (*menu)->append(*quit_item); !appended) return appended;

    host::TrayIconSpec params;
    params.id = kTrayId;
    params.icon = render_tray_icon(std::nullopt);
    params.tooltip = kTrayTooltip;
    params.menu = *menu;
    params.menu_on_left_click = false;
    // The handlers hold the handle weakly: the icon lives inside the host, which the handle owns.
    const std::weak_ptr<App> weak = app;
    // An event that arrives after the app is gone finds an empty lock and is dropped. Holding
    // `app` itself here would form a cycle that keeps both alive.
    params.on_icon_event = [weak](const host::TrayIconEvent& event) {
        if (const auto locked = weak.lock()) on_tray_icon_event(locked, event);
    };
    // The handler shares ownership of the login item, because it needs the item for the check mark
    // long after this function has returned.
    params.on_menu_event = [weak, login_item = *login, hooks = std::move(hooks)](const host::MenuEvent& event) {
        if (const auto locked = weak.lock()) on_tray_menu_event(locked, event, *login_item, hooks);
    };
    return host.build_tray(std::move(params));
}

void on_tray_icon_event(const AppHandle& app, const host::TrayIconEvent& event) {
    using host::TrayIconEvent;
    // Testing for the button's release keeps the press of the same click from opening the window
    // too.
    if (event.kind == TrayIconEvent::Kind::click && event.button == TrayIconEvent::Button::left &&
        event.state == TrayIconEvent::ButtonState::up) {
        messenger::show_main_window(app);
    }
}

void on_tray_menu_event(const AppHandle& app, const host::MenuEvent& event, host::MenuItem& login_item,
                        const TrayHooks& hooks) {
    if (event.id == "show") {
        messenger::show_main_window(app);
    } else if (event.id == "login") {
        toggle_launch_at_login(app, login_item, hooks);
    } else if (event.id == "update") {
        if (hooks.check_or_install_update) hooks.check_or_install_update(app);
    } else if (event.id == "quit") {
        if (hooks.quit) hooks.quit(app);
    }
}

}  // namespace ambrel::tray
