// The tray through the real shell: the icon added, changed and removed, and clicks and menu choices arriving as
// the shell delivers them. Under Wine each icon sits in a window of the shell's; a press on that window is what
// the shell sees of a click, and keys posted to the open menu are what the user would press.
#include "platform/win32/notification_area.h"

#include <shellapi.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace ambrel::platform::win32_host {
namespace {

using namespace std::chrono_literals;
using Event = host::TrayIconEvent;

// Runs the UI thread's messages until `done` holds; false when `limit` passes first.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true without
    // running a message.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Sleeps until a message comes, but for 20 ms at most, so that a condition changed by
        // another thread without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        // The queue is emptied each time, because the wait above wakes only for input that has
        // arrived since the queue was last looked at.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// What one search looks for and has found so far; its address travels through the enumeration
// calls as their LPARAM.
struct WindowSearch {
    const wchar_t* class_name;
    bool ours;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Comparing the two booleans serves both searches: with `ours` true the window must belong to
    // this process, with false it must belong to another.
    if (wcscmp(name, search.class_name) == 0 && (process == GetCurrentProcessId()) == search.ours) {
        search.found.push_back(window);
    }
    // TRUE keeps the enumeration going, so the search gathers every match and does not stop at the
    // first.
    return TRUE;
}

BOOL CALLBACK collect_with_descendants(HWND window, LPARAM data) {
    collect(window, data);
    // EnumChildWindows goes down through all levels by itself, so the plain callback is enough for
    // what lies inside a window.
    EnumChildWindows(window, collect, data);
    return TRUE;
}

// The windows of class `name`, top-level or inside others, of this process (`ours`) or of the others.
std::vector<HWND> windows_of_class(const wchar_t* name, bool ours) {
    WindowSearch search{name, ours, {}};
    EnumWindows(collect_with_descendants, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A tray as the shell builds it: "show", the check item "login", "quit".
struct Tray {
    std::unique_ptr<NotificationArea> area;
    std::shared_ptr<host::MenuItem> show, login, quit;
    std::shared_ptr<host::Menu> menu;
    std::vector<Event> icon_events;
    std::vector<std::string> chosen;

    // The default image is 16 × 16 with four bytes a pixel, 1024 bytes in all.
    explicit Tray(std::optional<host::TrayImage> image = host::TrayImage{std::vector<std::uint8_t>(16 * 16 * 4, 200),
                                                                         16, 16}) {
        auto made = NotificationArea::create();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // step throws and the test fails on the exception.
        if (!made.ok()) throw std::runtime_error(made.error().message);
        area = std::move(made.value());
        show = area->create_menu_item({"show", "Open Ambrel", std::nullopt}).value();
        // The third field makes this a check item that starts out checked; the nullopt of the
        // other two makes them plain items.
        login = area->create_menu_item({"login", "Open at login", true}).value();
        quit = area->create_menu_item({"quit", "Quit Ambrel", std::nullopt}).value();
        menu = area->create_menu().value();
        // The order fixes the positions that the tests use: 0 is show, 1 is login and 2 is quit.
        for (const auto& item : {show, login, quit}) {
            if (!menu->append(item).ok()) throw std::runtime_error("append");
        }
        host::TrayIconSpec params;
        params.id = "ambrel";
        params.icon = std::move(image);
        params.tooltip = "Ambrel";
        params.menu = menu;
        // Both handlers keep a pointer to this Tray, so it must stay where it is for as long as
        // the icon can call them.
        params.on_icon_event = [this](const Event& event) { icon_events.push_back(event); };
        params.on_menu_event = [this](const host::MenuEvent& event) { chosen.push_back(event.id); };
        const host::Status built = area->build_tray(std::move(params));
        if (!built.ok()) throw std::runtime_error(built.error().message);
    }

    // Null when no tray has this id, or when it is of another type.
    std::shared_ptr<NotifyIcon> icon() { return std::dynamic_pointer_cast<NotifyIcon>(area->find_tray("ambrel")); }
    HMENU menu_handle() { return std::dynamic_pointer_cast<TrayMenu>(menu)->handle(); }
};

std::wstring label_at(HMENU menu, UINT position) {
    // The buffer starts zeroed, so a position without text gives an empty string; a label longer
    // than 63 characters is cut.
    wchar_t text[64] = {};
    GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
    return text;
}

bool checked_at(HMENU menu, UINT position) { return GetMenuState(menu, position, MF_BYPOSITION) & MF_CHECKED; }

// Whether the shell holds an icon with this window and id: it changes only icons it holds.
bool shell_holds(HWND window, UINT id) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = id;
    // The tip text is left zeroed, so a successful probe also blanks the icon's tooltip.
    data.uFlags = NIF_TIP;
    return Shell_NotifyIconW(NIM_MODIFY, &data);
}

HWND our_ui_window() {
    const auto found = windows_of_class(L"AmbrelUiWindow", true);
    return found.empty() ? nullptr : found.front();
}

TEST(IconEvents, NotificationsMapToTheIconEventsTheShellActsOn) {
    struct Case {
        UINT notification;
        std::optional<Event> event;
    };
    // A double click carries the button state down, as the second press does. Choosing the icon by
    // keyboard counts as a left release, so it acts like a click.
    const Case cases[] = {
        {WM_LBUTTONDOWN, Event{Event::Kind::click, Event::Button::left, Event::ButtonState::down}},
        {WM_LBUTTONUP, Event{Event::Kind::click, Event::Button::left, Event::ButtonState::up}},
        {WM_LBUTTONDBLCLK, Event{Event::Kind::double_click, Event::Button::left, Event::ButtonState::down}},
        {WM_RBUTTONUP, Event{Event::Kind::click, Event::Button::right, Event::ButtonState::up}},
        {WM_MBUTTONDOWN, Event{Event::Kind::click, Event::Button::middle, Event::ButtonState::down}},
        {WM_MOUSEMOVE, Event{Event::Kind::move}},
        {NIN_POPUPOPEN, Event{Event::Kind::enter}},
        {NIN_POPUPCLOSE, Event{Event::Kind::leave}},
        {NIN_KEYSELECT, Event{Event::Kind::click, Event::Button::left, Event::ButtonState::up}},
        // The selection after a released left button would be a second click; the menu request is no click.
        {NIN_SELECT, std::nullopt},
        {WM_CONTEXTMENU, std::nullopt},
        {NIN_BALLOONUSERCLICK, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = icon_event_of(c.notification);
        // This has to be fatal: past it, either both hold an event or neither does, and the
        // comparisons below dereference both.
        ASSERT_EQ(event.has_value(), c.event.has_value()) << std::hex << c.notification;
        if (!event) continue;
        EXPECT_EQ(event->kind, c.event->kind) << std::hex << c.notification;
        EXPECT_EQ(event->button, c.event->button) << std::hex << c.notification;
        EXPECT_EQ(event->state, c.event->state) << std::hex << c.notification;
    }
}

TEST(NotificationArea, TheIconIsAddedChangedFromAnyThreadAndRemovedWhenTheAreaGoes) {
    Tray tray;
    const auto icon = tray.icon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(icon->shown());
    // The window handle, like the icon's id further down, is taken while the area lives, because
    // the last check needs them after it has gone.
    const HWND window = our_ui_window();
    ASSERT_TRUE(shell_holds(window, icon->icon_id()));
    host::TrayIconSpec same_id;
    same_id.id = "ambrel";
    EXPECT_FALSE(tray.area->build_tray(std::move(same_id)).ok()) << "a second icon under the same id";
    // Ids are matched with their case: the tray was built as "ambrel".
    EXPECT_EQ(tray.area->find_tray("Ambrel"), nullptr);

    EXPECT_TRUE(icon->set_tooltip("Ambrel \xc2\xb7 You're #1 today").ok());
    EXPECT_TRUE(icon->set_icon(host::TrayImage{std::vector<std::uint8_t>(32 * 32 * 4, 90), 32, 32}).ok());
    // An icon may go without an image, but an image that is given must hold its pixels: the 3
    // bytes on the next line fall short of the 4 that 1 × 1 needs.
    EXPECT_TRUE(icon->set_icon(std::nullopt).ok());
    EXPECT_FALSE(icon->set_icon(host::TrayImage{{1, 2, 3}, 1, 1}).ok());
    EXPECT_FALSE(tray.show->set_checked(true).ok()) << "a plain item has no check mark";

    // Another thread's changes wait for the UI thread, which runs them between its messages.
    std::vector<bool> outcomes;
    bool done = false;
    std::thread other([&] {
        // A braced list is evaluated from left to right, so the three changes are made in this
        // order.
        outcomes = {icon->set_tooltip("Ambrel \xc2\xb7 New messages").ok(), tray.login->set_checked(true).ok(),
                    tray.quit->set_text("Quit & restart").ok()};
        done = true;
    });
    // Pumping has to come before the join. Joining first would block the UI thread while the other
    // thread waits for it to run the changes, and neither would go on.
    ASSERT_TRUE(pump_until([&] { return done; }));
    other.join();
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(checked_at(tray.menu_handle(), 1));
    EXPECT_FALSE(checked_at(tray.menu_handle(), 0));
    EXPECT_EQ(label_at(tray.menu_handle(), 0), L"Open Ambrel");
    // The ampersand is doubled in the menu, where a single one would mark the next letter as the
    // access key.
    EXPECT_EQ(label_at(tray.menu_handle(), 2), L"Quit && restart");
    // The item was checked from the start, so this is the change that shows the mark following
    // set_checked; it is made on the UI thread itself.
    EXPECT_TRUE(tray.login->set_checked(false).ok());
    EXPECT_FALSE(checked_at(tray.menu_handle(), 1));

    const UINT id = icon->icon_id();
    // The test's own shared pointer keeps the icon object alive past the area, so the refusal
    // below comes from a removed icon.
    tray.area.reset();
    EXPECT_FALSE(shell_holds(window, id));
    EXPECT_FALSE(icon->set_tooltip("Ambrel").ok()) << "a removed icon takes no changes";
}

TEST(NotificationArea, AnItemJoinsOneMenuOnlyAndForeignItemsAreRefused) {
    Tray tray;
    auto second = tray.area->create_menu().value();
    // The constructor has already put this item in the tray's own menu.
    EXPECT_FALSE(second->append(tray.quit).ok());

    // Its methods all report success, so the refusal can only come from append itself.
    struct Foreign : host::MenuItem {
        std::string name = "foreign";
        const std::string& id() const override { return name; }
        host::Status set_text(std::string_view) override { return {}; }
        host::Status set_checked(bool) override { return {}; }
    };
    EXPECT_FALSE(tray.menu->append(std::make_shared<Foreign>()).ok());
    // Still the three items of the constructor: the refused one left nothing behind.
    EXPECT_EQ(GetMenuItemCount(tray.menu_handle()), 3);
}

TEST(NotificationArea, TheIconComesBackWhenTheTaskbarDoes) {
    Tray tray;
    const auto icon = tray.icon();
    const HWND window = our_ui_window();
    // As after a restart of the taskbar: the shell has lost the icon, then announces itself.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = icon->icon_id();
    // Deletes the icon behind the NotifyIcon's back, so the object is not told of the loss.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(shell_holds(window, icon->icon_id()));
    // Registering the same text gives the same message number everywhere in the session, so this
    // matches the taskbar's own broadcast. SendMessageW returns only once the window has handled
    // it, so the next line needs no pumping.
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(shell_holds(window, icon->icon_id()));
}

TEST(NotificationArea, ClicksReachTheIconAndTheMenusChoiceReachesTheMenuHandler) {
    Tray tray;
    std::vector<HWND> docked;
    // The predicate keeps its last search in `docked` for use below. It looks among other
    // processes' windows, since the shell owns the one that shows the icon.
    ASSERT_TRUE(pump_until([&] { return !(docked = windows_of_class(L"__winex11_tray_icon", false)).empty(); }))
        << "the shell shows the icon";
    // With more than one icon shown, the presses below might go to the wrong one.
    ASSERT_EQ(docked.size(), 1u);
    const HWND shown = docked.front();

    PostMessageW(shown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ASSERT_TRUE(pump_until([&] { return !tray.icon_events.empty(); }));
    EXPECT_EQ(tray.icon_events[0].state, Event::ButtonState::down);
    PostMessageW(shown, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    ASSERT_TRUE(pump_until([&] { return tray.icon_events.size() >= 2; }));
    EXPECT_EQ(tray.icon_events[1].kind, Event::Kind::click);
    EXPECT_EQ(tray.icon_events[1].button, Event::Button::left);
    EXPECT_EQ(tray.icon_events[1].state, Event::ButtonState::up);
    // The condition never holds, so this pumps for the full 300 ms and gives a second click from
    // the same release time to arrive.
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(tray.icon_events.size(), 2u) << "one release, one click";
    EXPECT_TRUE(tray.chosen.empty()) << "a left click opens no menu";

    // A right click opens the menu; the keys pick its third item.
    std::thread user([] {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        std::vector<HWND> menus;
        // #32768 is the system's class for menu windows. The window can exist before it is shown,
        // so the keys wait until it is visible.
        while ((menus = windows_of_class(L"#32768", true)).empty() || !IsWindowVisible(menus.front())) {
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(20ms);
        }
        // Nothing is highlighted at first, so the three downs go to show, login and quit, and
        // Return picks quit.
        for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
            PostMessageW(menus.front(), WM_KEYDOWN, key, 1);
            // The low bit is a repeat count of one; the two high bits mark a key that was down and
            // is now released.
            PostMessageW(menus.front(), WM_KEYUP, key, 0xC0000001);
        }
    });
    PostMessageW(shown, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
    PostMessageW(shown, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    // The outcome is kept and asserted only after the join: an ASSERT returning earlier would
    // destroy a running thread, which ends the whole program.
    const bool picked = pump_until([&] { return !tray.chosen.empty(); });
    user.join();
    ASSERT_TRUE(picked) << "the menu's choice arrives";
    EXPECT_EQ(tray.chosen, std::vector<std::string>{"quit"});
    EXPECT_EQ(tray.icon_events.back().button, Event::Button::right);
}

}  // namespace
}  // namespace ambrel::platform::win32_host
