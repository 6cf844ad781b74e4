// A host for tests: records every operation in order with its thread, answers what the test sets, drives time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host_base.h"

namespace ambrel::host {

class FakeHost;

// The embedded page's address on the fake host.
inline constexpr const char* kFakeAppPage = "app://localhost/index.html";

// One recorded operation: its text (see each method for the form) and the thread that asked for it: "ui"
// for the UI thread, the name given to `spawn_thread` (or "thread-N" for an unnamed one), else "other".
struct FakeOp {
    std::string text;
    std::string thread;
    bool operator==(const FakeOp&) const = default;
};

struct FakeEvent {
    std::string label;
    std::string name;
    std::string payload;
    std::string thread;
    bool operator==(const FakeEvent&) const = default;
};

// The error of an operation that the test made fail: "fake: <operation> fails".
Status fake_failure(const std::string& operation);

// The window: changes are recorded as "<label>.<operation> <arguments>" and applied to its state, at once
// on the UI thread and through the UI queue (`FakeHost::run_posted`) from other threads. Queries answer the
// state at once from any thread. An event reaches its page at once, into `FakeHost::events`.
class FakeWindow final : public HostWindow {
public:
    FakeWindow(FakeHost& host, std::string label, std::string page)
        : host_(host), label_(std::move(label)), page_(std::move(page)) {}

    const std::string& label() const override { return label_; }
    Status show() override;
    Status hide() override;
    Status set_focus() override;
    Status maximize() override;
    Status unminimize() override;
    Status set_decorations(bool on) override;
    Status set_shadow(bool on) override;
    Status set_always_on_top(bool on) override;
    Status set_resizable(bool on) override;
    Status set_skip_taskbar(bool on) override;
    Status set_min_size(LogicalSize size) override;
    Status set_background_color(Rgba colour) override;
    Status set_webview_background_color(Rgba colour) override;
    Status set_size(PhysicalSize size) override;
    Status set_size(LogicalSize size) override;
    Status set_position(PhysicalPosition position) override;
    Status set_position(LogicalPosition position) override;
    // "<label>.set_input_region logical X,Y WxH" or "<label>.set_input_region none"
    Status set_input_region(std::optional<LogicalRect> region) override;
    // "<label>.set_fixed_extent logical WxH" or "<label>.set_fixed_extent none"
    Status set_fixed_extent(std::optional<LogicalSize> extent) override;
    Status request_attention(AttentionKind kind) override;
    std::optional<bool> is_minimized() override;
    std::optional<bool> is_maximized() override;
    std::optional<PhysicalPosition> outer_position() override;
    std::optional<PhysicalSize> inner_size() override;
    std::string page_url() const override;
    void deliver_event(const std::string& event, const std::string& payload_json) override;

    // The state as the operations left it; what the test sets here, the queries answer.
    struct State {
        bool visible = false;
        bool minimized = false;
        bool maximized = false;
        bool focused = false;
        bool decorations = false;
        bool resizable = false;
        bool skip_taskbar = true;
        PhysicalPosition outer_position;
        PhysicalSize inner_size;
    };
    State state() const;
    void set_state(const State& state);
    // The page the window shows, as a navigation inside it would change it.
    void navigate(std::string url);

private:
    // Records, and applies `effect` to the state at once or through the UI queue; fails when the test made
    // `<label>.<operation>` fail.
    Status change(const std::string& operation, const std::string& arguments, std::function<void(State&)> effect);
    template <class T>
    std::optional<T> query(const std::string& operation, T State::*field);

    FakeHost& host_;
    const std::string label_;
    mutable std::mutex mutex_;
    State state_;
    std::string page_;
};

class FakeMenuItem final : public MenuItem {
public:
    FakeMenuItem(FakeHost& host, MenuItemSpec params) : host_(host), spec_(std::move(params)) {}
    const std::string& id() const override { return spec_.id; }
    // "menu.<id>.set_text <text>"
    Status set_text(std::string_view text) override;
    // "menu.<id>.set_checked true|false"
    Status set_checked(bool checked) override;
    MenuItemSpec params() const;

private:
    FakeHost& host_;
    mutable std::mutex mutex_;
    MenuItemSpec spec_;
};

class FakeMenu final : public Menu {
public:
    explicit FakeMenu(FakeHost& host) : host_(host) {}
    // "menu.append <id>"
    Status append(const std::shared_ptr<MenuItem>& item) override;
    std::vector<std::shared_ptr<MenuItem>> items() const;

private:
    FakeHost& host_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

class FakeTrayIcon final : public TrayIcon {
public:
    FakeTrayIcon(FakeHost& host, TrayIconSpec params) : host_(host), spec_(std::move(params)) {}
    const std::string& id() const override { return spec_.id; }
    // "tray.set_icon <width>x<height>" or "tray.set_icon none"
    Status set_icon(const std::optional<TrayImage>& image) override;
    // "tray.set_tooltip <text>"
    Status set_tooltip(std::string_view tooltip) override;
    TrayIconSpec params() const;

private:
    FakeHost& host_;
    mutable std::mutex mutex_;
    TrayIconSpec spec_;
};

// The thread that makes the fake is its UI thread. Threads from `spawn_thread` are real threads on the fake's
// time: `sleep_for` waits until the test has advanced the time past the sleep's end, and throws ThreadStopped
// once the fake shuts down. Sleeping on the UI thread fails the test. Call `shutdown` before the test ends
// (the destructor does it too). The rules are the host base's: the fake adds only its primitives, and checks
// page commands against the program's own permission table.
class FakeHost final : public HostBase {
public:
    FakeHost();
    ~FakeHost() override;

    // --- Host ---
    int run(Handlers handlers) override;           // "run"
    void post(std::function<void()> fn) override;  // "post"
    bool on_ui_thread() const override;
    void sleep_for(std::chrono::milliseconds duration) override;  // "sleep <n>ms"
    void stop_threads() override;                                 // as `shutdown`
    void exit(int code) override;                                 // "exit <code>"
    Status restart() override;                                    // "restart"
    std::vector<std::string> arguments() const override;
    std::optional<std::string> env(std::string_view name) const override;
    void diagnostic(std::string_view line) override;  // "stderr <line>"
    Result<std::string> executable_path() const override;
    std::string package_version() const override;
    Result<std::filesystem::path> app_data_dir() const override;
    Result<std::string> read_file(const std::filesystem::path& path) override;                // "read_file <path>"
    Status write_file(const std::filesystem::path& path, std::string_view content) override;  // "write_file <path>"
    Status create_dirs(const std::filesystem::path& path) override;                           // "create_dirs <path>"
    bool file_exists(const std::filesystem::path& path) override;
    // Records "emit <event> <payload>"; delivers (into `events`) only while the window shows the app's page.
    Status emit(std::string_view label, std::string_view event, std::string_view payload_json) override;
    Status open_url(std::string_view url) override;                                    // "open_url <url>"
    std::optional<Monitor> primary_monitor() override;                                 // "primary_monitor"
    std::optional<std::vector<Monitor>> monitors() override;                           // "monitors"
    Result<std::shared_ptr<MenuItem>> create_menu_item(MenuItemSpec params) override;  // "create_menu_item <id>"
    Result<std::shared_ptr<Menu>> create_menu() override;                              // "create_menu"
    std::optional<std::chrono::milliseconds> time_since_last_input() override;
    Foreground foreground() override;
    std::optional<NotificationState> notification_state() override;  // "notification_state"
    std::optional<std::string> autostart_command() override;
    Status set_autostart_command(std::string_view command_line) override;  // "set_autostart <line>"
    Status remove_autostart_command() override;                            // "remove_autostart"
    Result<std::vector<std::string>> current_links() override;             // "current_links"
    std::shared_ptr<Updater> updater() override;

    // --- Recording ---
    std::vector<FakeOp> ops() const;
    // The texts of the operations whose text starts with `prefix`, in order.
    std::vector<std::string> op_texts(std::string_view prefix = "") const;
    void clear_ops();
    std::vector<FakeEvent> events() const;
    void clear_events();
    std::vector<std::string> diagnostics() const;
    // The name under which the calling thread's operations are recorded.
    std::string thread_name() const;
    // For the fake's own parts: records an operation of the calling thread.
    void record(std::string text);

    // --- Failures ---
    // Makes every later operation named `operation` fail ("write_file", "ambrel.set_size",
    // "menu.login.set_checked", ...): a change gives an error, a query gives nothing.
    void fail(std::string operation, bool failing = true);
    bool failing(const std::string& operation) const;

    // --- Answers ---
    void set_arguments(std::vector<std::string> arguments);
    void set_env(std::string name, std::optional<std::string> value);
    void set_app_data_dir(std::optional<std::filesystem::path> dir);
    std::optional<std::string> file(const std::filesystem::path& path) const;
    void set_file(const std::filesystem::path& path, std::optional<std::string> content);
    std::set<std::filesystem::path> dirs() const;
    void set_primary_monitor(std::optional<Monitor> monitor);
    void set_monitors(std::optional<std::vector<Monitor>> monitors);
    void set_idle(std::optional<std::chrono::milliseconds> idle);
    void set_foreground(Foreground foreground);
    void set_notification_state(std::optional<NotificationState> state);
    void set_autostart(std::optional<std::string> command_line);
    void set_updater(std::shared_ptr<Updater> updater);
    // The page the window "ambrel" is built to load (at first the embedded "app://localhost/index.html"; the
    // origin of any other counts as the app's too), and the page a window shows (at first the one it was built
    // for), as a navigation inside the window would change it.
    void set_app_page(std::string url);
    void navigate(std::string_view label, std::string url);
    std::optional<int> exit_code() const;

    // Adds a window as `build_window` would, for tests that start after the start-up step.
    std::shared_ptr<FakeWindow> add_window(std::string label);
    std::shared_ptr<FakeWindow> window(std::string_view label);
    std::shared_ptr<FakeTrayIcon> tray(std::string_view id);
    std::shared_ptr<FakeMenu> menu() const;  // the last menu made
    std::shared_ptr<FakeTrayIcon> last_tray() const;

    // --- Driving the program, each on the UI thread (the calling thread must be it) ---
    // Runs what was posted, also what those posted, until the queue is empty; returns how many ran.
    int run_posted();
    // A page command as the window `label` sends it, through the host's checks; a command without a page
    // address comes from the page that window shows.
    void page_command(const PageCommand& command, CommandReply reply, std::string_view label = "ambrel");
    // Gives the event to the window-event handler; true when the handler refused a close.
    using HostBase::window_event;
    bool window_event(std::string_view label, WindowEvent::Kind kind);
    // A later launch, as the single-instance guard hands it on.
    void second_instance(std::vector<std::string> arguments, std::string working_dir = "/");
    // The system's request to end, as a termination signal makes it.
    void quit_request();
    // To the handlers of the last icon built.
    void tray_event(const TrayIconEvent& event);
    void menu_event(std::string_view id);
    void open_links(std::vector<std::string> links);
    WindowSpec window_spec(std::string_view label) const;

    // --- Time ---
    std::chrono::milliseconds now() const;
    // Moves the time on and waits until every thread from `spawn_thread` is asleep again or has ended (a test
    // failure after 10 s of real time).
    void advance(std::chrono::milliseconds step);
    // Waits, as `advance` does, without moving the time.
    void settle();
    // The threads from `spawn_thread` still running.
    int live_threads() const;
    // While held, `spawn_thread` records the thread but does not start it until `release_threads`.
    void hold_threads(bool hold);
    // Starts the held threads, in the order they were asked for; returns how many.
    int release_threads();
    // Ends the threads' sleeps with FakeHostStopped and joins them.
    void shutdown();

private:
    friend class FakeWindow;
    void start_thread(const std::string& name, std::function<void()> body) override;     // "spawn_thread <name>"
    Result<std::shared_ptr<HostWindow>> make_window(const WindowSpec& params) override;  // "build_window <label>"
    Result<std::shared_ptr<TrayIcon>> make_tray(TrayIconSpec params) override;           // "build_tray <id>"
    Status deliver_later(std::function<void()> deliver) override;                        // at once
    Status register_scheme_handler(std::string_view scheme) override;  // "register_url_scheme <scheme>"

    void post_effect(std::function<void()> fn);
    void delivered(FakeEvent event);
    // Starts the thread; the caller holds `mutex_`.
    void run_thread(std::string name, std::function<void()> body);

    const std::thread::id ui_thread_;
    mutable std::mutex mutex_;
    std::condition_variable time_changed_;
    std::vector<FakeOp> ops_;
    std::vector<FakeEvent> events_;
    std::vector<std::string> diagnostics_;
    std::set<std::string> failing_;
    std::deque<std::function<void()>> posted_;

    std::vector<std::string> arguments_{"/usr/bin/ambrel"};
    std::map<std::string, std::string, std::less<>> env_;
    std::optional<std::filesystem::path> app_data_dir_{"/fake/app-data"};
    std::map<std::filesystem::path, std::string> files_;
    std::set<std::filesystem::path> dirs_;
    std::optional<Monitor> primary_monitor_;
    std::optional<std::vector<Monitor>> monitors_{std::vector<Monitor>{}};
    std::optional<std::chrono::milliseconds> idle_{std::chrono::milliseconds(0)};
    Foreground foreground_ = Foreground::other_process;
    std::optional<NotificationState> notification_state_{NotificationState::accepts_notifications};
    std::optional<std::string> autostart_;
    std::shared_ptr<Updater> updater_;
    std::optional<int> exit_code_;
    std::map<std::string, WindowSpec, std::less<>> window_specs_;
    std::shared_ptr<FakeMenu> last_menu_;
    std::shared_ptr<FakeTrayIcon> last_tray_;

    std::chrono::milliseconds now_{0};
    bool stopping_ = false;
    int unnamed_threads_ = 0;
    std::map<std::thread::id, std::string> thread_names_;
    // The threads from `spawn_thread` that are running, with the end of the sleep each is in (none: awake).
    std::map<std::thread::id, std::optional<std::chrono::milliseconds>> live_;
    std::vector<std::thread> threads_;
    bool holding_ = false;
    std::vector<std::pair<std::string, std::function<void()>>> held_;
};

}  // namespace ambrel::host
