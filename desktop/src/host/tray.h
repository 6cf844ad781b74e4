// The tray icon with its context menu, as the shell builds it and changes it later.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace ambrel::host {

// Pixels in R, G, B, A order, 4 bytes a pixel, rows from top to bottom, no padding; straight alpha.
struct TrayImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const TrayImage&) const = default;
};

// An item of the tray's menu. Any thread: on the UI thread a change runs at once; from another thread it is
// handed to the UI thread and the caller waits until it is done (so never call it holding a lock the UI
// thread may take). Fails when the menu is gone or the toolkit refuses.
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual const std::string& id() const = 0;
    virtual Status set_text(std::string_view text) = 0;
    // Check items only; fails on a plain item.
    virtual Status set_checked(bool checked) = 0;
};

struct MenuItemSpec {
    std::string id;
    std::string text;
    // A check item with its first check mark; none makes a plain item.
    std::optional<bool> checked;
    bool enabled = true;
};

// A context menu under construction; UI thread only.
class Menu {
public:
    virtual ~Menu() = default;
    virtual Status append(const std::shared_ptr<MenuItem>& item) = 0;
};

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class ButtonState { up, down };
    Kind kind = Kind::click;
    Button button = Button::left;
    ButtonState state = ButtonState::up;
};

struct MenuEvent {
    // The chosen item's id.
    std::string id;
};

// The icon in the notification area. Any thread, with the same rule as `MenuItem`.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
    // None shows no image.
    virtual Status set_icon(const std::optional<TrayImage>& image) = 0;
    virtual Status set_tooltip(std::string_view tooltip) = 0;
};

struct TrayIconSpec {
    std::string id;
    std::optional<TrayImage> icon;
    std::string tooltip;
    std::shared_ptr<Menu> menu;
    // Whether a left click opens the menu too; the right button always does.
    bool menu_on_left_click = false;
    // Both run on the UI thread, inside the event loop.
    std::function<void(const TrayIconEvent&)> on_icon_event;
    std::function<void(const MenuEvent&)> on_menu_event;
};

}  // namespace ambrel::host
