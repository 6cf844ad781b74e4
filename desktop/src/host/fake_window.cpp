// The fake window, menu, menu items and tray icon: recorded changes applied to their state.
#include "host/fake_host.h"

#include <sstream>

namespace ambrel::host {

namespace {

// The text_of overloads give the argument part of a recorded line, so tests compare against
// exactly these spellings.
std::string text_of(bool on) { return on ? "true" : "false"; }
std::string text_of(PhysicalSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }
std::string text_of(PhysicalPosition at) { return std::to_string(at.x) + "," + std::to_string(at.y); }
// The "logical" prefix tells the two set_size overloads apart in the record: 800 by 600 reads
// "800x600" when physical and "logical 800x600" when logical. The stream prints a whole double
// without the trailing zeros that std::to_string would add.
std::string text_of(LogicalSize size) {
    std::ostringstream out;
    out << "logical " << size.width << "x" << size.height;
    return out.str();
}
std::string text_of(LogicalPosition at) {
    std::ostringstream out;
    out << "logical " << at.x << "," << at.y;
    return out.str();
}
std::string text_of(const std::optional<LogicalRect>& region) {
    if (!region) return "none";
    std::ostringstream out;
    out << "logical " << region->position.x << "," << region->position.y << " " << region->size.width << "x"
        << region->size.height;
    return out.str();
}
std::string text_of(const std::optional<LogicalSize>& extent) { return extent ? text_of(*extent) : "none"; }
// std::to_string promotes each 8-bit channel to int and prints a number; a stream would print it
// as a character.
std::string text_of(Rgba c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

}  // namespace

// --- FakeWindow ---------------------------------------------------------------------------------------------

std::string FakeWindow::page_url() const {
    const std::lock_guard lock(mutex_);
    return page_;
}

void FakeWindow::navigate(std::string url) {
    const std::lock_guard lock(mutex_);
    page_ = std::move(url);
}

// Leaves the window's state alone and needs no lock. The thread name is taken during the call, so
// the entry tells which thread made the delivery.
void FakeWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    host_.delivered({label_, event, payload_json, host_.thread_name()});
}

// Shared path of the window's setters. The call is recorded before the failure check, so a failing
// call still leaves its line, but its effect is dropped. Failures are looked up without arguments:
// for label "main", set_size records "main.set_size 800x600" and fails under "main.set_size".
Status FakeWindow::change(const std::string& operation, const std::string& arguments,
                          std::function<void(State&)> effect) {
    const std::string name = label_ + "." + operation;
    host_.record(arguments.empty() ? name : name + " " + arguments);
    if (host_.failing(name)) return fake_failure(name);
    // The closure keeps a plain pointer to this window, which must still exist when a posted
    // effect runs. The effect runs with mutex_ held, so it should touch only the State it is
    // given.
    auto apply = [this, effect = std::move(effect)] {
        const std::lock_guard lock(mutex_);
        effect(state_);
    };
    // On the UI thread the new state is in place on return. Elsewhere the effect goes to the host,
    // so success means accepted, and a read straight afterwards may still see the old value.
    if (host_.on_ui_thread()) {
        apply();
    } else {
        host_.post_effect(std::move(apply));
    }
    return {};
}

// Reads the chosen field on the calling thread, without waiting for posted effects. An empty
// result means that the host was told to fail this operation.
template <class T>
std::optional<T> FakeWindow::query(const std::string& operation, T State::*field) {
    const std::string name = label_ + "." + operation;
    host_.record(name);
    if (host_.failing(name)) return std::nullopt;
    const std::lock_guard lock(mutex_);
    return state_.*field;
}

Status FakeWindow::show() {
    return change("show", "", [](State& s) { s.visible = true; });
}
Status FakeWindow::hide() {
    // Hiding also drops the focus, and show() does not bring it back; that takes a set_focus()
    // call.
    return change("hide", "", [](State& s) {
        s.visible = false;
        s.focused = false;
    });
}
Status FakeWindow::set_focus() {
    return change("set_focus", "", [](State& s) { s.focused = true; });
}
Status FakeWindow::maximize() {
    return change("maximize", "", [](State& s) { s.maximized = true; });
}
// Only clears the flag; a test that needs a minimized window first puts it in that state with
// set_state().
Status FakeWindow::unminimize() {
    return change("unminimize", "", [](State& s) { s.minimized = false; });
}
Status FakeWindow::set_decorations(bool on) {
    return change("set_decorations", text_of(on), [on](State& s) { s.decorations = on; });
}
Status FakeWindow::set_shadow(bool on) {
    // An empty effect: State does not change, so the recorded line is what a test can check.
    // Scripted failures still apply.
    return change("set_shadow", text_of(on), [](State&) {});
}
Status FakeWindow::set_always_on_top(bool on) {
    return change("set_always_on_top", text_of(on), [](State&) {});
}
Status FakeWindow::set_resizable(bool on) {
    return change("set_resizable", text_of(on), [on](State& s) { s.resizable = on; });
}
Status FakeWindow::set_skip_taskbar(bool on) {
    return change("set_skip_taskbar", text_of(on), [on](State& s) { s.skip_taskbar = on; });
}
Status FakeWindow::set_min_size(LogicalSize size) {
    return change("set_min_size", text_of(size), [](State&) {});
}
Status FakeWindow::set_background_color(Rgba colour) {
    return change("set_background_color", text_of(colour), [](State&) {});
}
Status FakeWindow::set_webview_background_color(Rgba colour) {
    return change("set_webview_background_color", text_of(colour), [](State&) {});
}
Status FakeWindow::set_size(PhysicalSize size) {
    return change("set_size", text_of(size), [size](State& s) { s.inner_size = size; });
}
Status FakeWindow::set_size(LogicalSize size) {
    // No scale is at hand to turn logical into physical pixels, so inner_size() keeps its earlier
    // answer; only the physical overload changes it.
    return change("set_size", text_of(size), [](State&) {});
}
Status FakeWindow::set_position(PhysicalPosition position) {
    return change("set_position", text_of(position), [position](State& s) { s.outer_position = position; });
}
Status FakeWindow::set_position(LogicalPosition position) {
    // As with the logical size, outer_position() does not follow this call.
    return change("set_position", text_of(position), [](State&) {});
}
Status FakeWindow::set_input_region(std::optional<LogicalRect> region) {
    return change("set_input_region", text_of(region), [](State&) {});
}
Status FakeWindow::set_fixed_extent(std::optional<LogicalSize> extent) {
    return change("set_fixed_extent", text_of(extent), [](State&) {});
}
Status FakeWindow::request_attention(AttentionKind kind) {
    return change("request_attention", kind == AttentionKind::critical ? "critical" : "informational", [](State&) {});
}
// The optional tells whether the query succeeded, so a caller must look inside it: a successful
// "false" still tests as true.
std::optional<bool> FakeWindow::is_minimized() { return query("is_minimized", &State::minimized); }
std::optional<bool> FakeWindow::is_maximized() { return query("is_maximized", &State::maximized); }
std::optional<PhysicalPosition> FakeWindow::outer_position() { return query("outer_position", &State::outer_position); }
std::optional<PhysicalSize> FakeWindow::inner_size() { return query("inner_size", &State::inner_size); }

// A copy for assertions; unlike the queries it records nothing and cannot be made to fail.
FakeWindow::State FakeWindow::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

// Replaces every field at once on any thread, unrecorded. An effect still waiting at the host is
// applied on top of it later.
void FakeWindow::set_state(const State& state) {
    const std::lock_guard lock(mutex_);
    state_ = state;
}

// --- The tray -----------------------------------------------------------------------------------------------

Status FakeMenuItem::set_text(std::string_view text) {
    // Menu and tray changes take effect at once on the calling thread, with no detour through the
    // host as in FakeWindow::change.
    const std::string name = "menu." + spec_.id + ".set_text";
    host_.record(name + " " + std::string(text));
    if (host_.failing(name)) return fake_failure(name);
    const std::lock_guard lock(mutex_);
    spec_.text = text;
    return {};
}

Status FakeMenuItem::set_checked(bool checked) {
    const std::string name = "menu." + spec_.id + ".set_checked";
    host_.record(name + " " + text_of(checked));
    // Locked before the test, because the condition itself reads spec_.checked. When that tests
    // false, the item refuses the change just as for a scripted failure.
    const std::lock_guard lock(mutex_);
    if (host_.failing(name) || !spec_.checked) return fake_failure(name);
    spec_.checked = checked;
    return {};
}

MenuItemSpec FakeMenuItem::params() const {
    const std::lock_guard lock(mutex_);
    return spec_;
}

// The record names the item, but the failure key is "menu.append" for every item. The item must
// not be null, and appending it twice lists it twice.
Status FakeMenu::append(const std::shared_ptr<MenuItem>& item) {
    host_.record("menu.append " + item->id());
    if (host_.failing("menu.append")) return fake_failure("menu.append");
    const std::lock_guard lock(mutex_);
    items_.push_back(item);
    return {};
}

// The list is copied but the items are shared, so later changes to an item show through it.
std::vector<std::shared_ptr<MenuItem>> FakeMenu::items() const {
    const std::lock_guard lock(mutex_);
    return items_;
}

// No image records "none" and clears the icon; otherwise only the dimensions are recorded, not the
// pixels. A failure keeps the previous icon.
Status FakeTrayIcon::set_icon(const std::optional<TrayImage>& image) {
    host_.record("tray.set_icon " +
                 (image ? std::to_string(image->width) + "x" + std::to_string(image->height) : std::string("none")));
    if (host_.failing("tray.set_icon")) return fake_failure("tray.set_icon");
    const std::lock_guard lock(mutex_);
    spec_.icon = image;
    return {};
}

Status FakeTrayIcon::set_tooltip(std::string_view tooltip) {
    host_.record("tray.set_tooltip " + std::string(tooltip));
    if (host_.failing("tray.set_tooltip")) return fake_failure("tray.set_tooltip");
    const std::lock_guard lock(mutex_);
    spec_.tooltip = tooltip;
    return {};
}

TrayIconSpec FakeTrayIcon::params() const {
    const std::lock_guard lock(mutex_);
    return spec_;
}

}  // namespace ambrel::host
