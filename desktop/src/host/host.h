// The one interface from the shell to the web-view host and the operating system; a fake stands in for tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geometry.h"
#include "host/result.h"
#include "host/tray.h"
#include "host/updater.h"
#include "host/window.h"

namespace ambrel::host {

// A call from the page: a command name and one JSON object of named arguments.
struct PageCommand {
    std::string name;
    std::string args_json;
    // The address of the page (the frame) that sent it, as the web view reports it.
    std::string page_url;
};

// Answers a page command once: the JSON text of the value, or an error text that rejects the page's call.
using CommandReply = std::function<void(Result<std::string>)>;

// What the program hands the event loop. Each runs on the UI thread.
struct Handlers {
    // Once, when the loop has started and before any other handler. An error ends the program with the line
    // "Failed to setup app: <message>" on standard error and exit code 101.
    std::function<Status()> setup;
    // One page command at a time; returns whether the command was handled. An unhandled command is rejected
    // by the host without calling `reply`.
    std::function<bool(const PageCommand&, CommandReply reply)> on_command;
    std::function<void(Window&, WindowEvent&)> on_window_event;
    // A later launch of the program, with its arguments (the program path first) and its working folder.
    std::function<void(std::vector<std::string> arguments, std::string working_dir)> on_second_instance;
    // The system asks the program to end (on Linux SIGTERM or SIGINT). Without a handler the loop ends with 0.
    std::function<void()> on_quit_request;
};

// Who holds the keyboard focus of the desktop.
enum class Foreground {
    no_window,
    ours,           // a window of this process
    other_process,  // also when the owner cannot be told
};

// The system's say on whether notifications may disturb the user now.
enum class NotificationState {
    not_present = 1,
    busy = 2,                 // a full-screen program or presentation of its own kind
    running_full_screen = 3,  // a full-screen game or video
    presentation_mode = 4,
    accepts_notifications = 5,
    quiet_time = 6,
    app = 7,
};

// Event names the host carries: letters, digits and "-", "/", ":", "_"; never empty.
bool valid_event_name(std::string_view name);

// Whether two absolute addresses have the same scheme and authority (scheme and host compared without case);
// false when either has no "scheme://".
bool same_origin(std::string_view a, std::string_view b);

// Thrown out of `sleep_for` once the host stops its threads: the thread ends quietly.
struct ThreadStopped {};

// Every method says its thread, whether it blocks and how it fails. "UI thread" is the thread that runs the
// event loop; a method for the UI thread called elsewhere is a programming error.
class Host {
public:
    virtual ~Host() = default;

    // --- The event loop and threads ---------------------------------------------------------------------

    // Main thread only. Makes this thread the UI thread, runs `setup` and then the event loop; returns the
    // code given to `exit`. A later launch hands its arguments to the running instance and returns 0 here.
    virtual int run(Handlers handlers) = 0;
    // Any thread; never blocks. Runs `fn` on the UI thread after what was posted before it; dropped once the
    // loop has ended.
    virtual void post(std::function<void()> fn) = 0;
    virtual bool on_ui_thread() const = 0;
    // Any thread; never blocks. Starts a detached thread (`name` empty for an unnamed one) that catches
    // everything at its top: a failure ends that thread, never the process. Throws std::system_error when the
    // system cannot create it.
    virtual void spawn_thread(std::string name, std::function<void()> body) = 0;
    // Any thread but the UI thread; blocks the caller for `duration`. Throws ThreadStopped once `stop_threads`
    // has been called, at once when asleep then.
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // UI thread. Stops the threads from `spawn_thread` (their sleeps end as `sleep_for` says) and waits until
    // each has ended, or a few seconds while one is held outside a sleep (by the network, say).
    virtual void stop_threads() = 0;
    // UI thread. Ends the event loop; the process then ends with `code`.
    virtual void exit(int code) = 0;
    // UI thread. Ends this process and starts the program again; does not return unless restarting failed.
    virtual Status restart() = 0;

    // --- The process and its environment ----------------------------------------------------------------

    // Any thread; never blocks. The process's arguments, the program path first.
    virtual std::vector<std::string> arguments() const = 0;
    // Any thread; never blocks. The variable's bytes as set, none when unset; the caller checks the encoding.
    virtual std::optional<std::string> env(std::string_view name) const = 0;
    // Any thread. Writes `line` and a line end to standard error.
    virtual void diagnostic(std::string_view line) = 0;
    // Any thread; never blocks. The program's full path, for starting it again at login.
    virtual Result<std::string> executable_path() const = 0;
    virtual std::string package_version() const = 0;

    // --- Files ------------------------------------------------------------------------------------------

    // Any thread; never blocks. This user's folder for the program's own files; fails when the home or
    // configuration folder cannot be found.
    virtual Result<std::filesystem::path> app_data_dir() const = 0;
    // Any thread; blocks on the disk. The whole file; fails when it is missing or unreadable.
    virtual Result<std::string> read_file(const std::filesystem::path& path) = 0;
    // Any thread; blocks on the disk. Replaces the file whole: a reader sees the old or the new content.
    virtual Status write_file(const std::filesystem::path& path, std::string_view content) = 0;
    // Any thread; blocks on the disk. Creates the folder with its missing parents; success when it exists.
    virtual Status create_dirs(const std::filesystem::path& path) = 0;
    // Any thread; blocks on the disk.
    virtual bool file_exists(const std::filesystem::path& path) = 0;

    // --- The page ---------------------------------------------------------------------------------------

    // UI thread. Builds the window with its web view and starts loading its page; fails with the toolkit's
    // or the web view's error.
    virtual Result<std::shared_ptr<Window>> build_window(WindowSpec params) = 0;
    // Any thread; never blocks. The window with this label; none while there is none.
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
    // Any thread; never blocks (the delivery is posted). Sends the event with its JSON payload to the
    // listeners that exist in the pages of the windows with `label` when it arrives. Fails on a name that
    // `valid_event_name` refuses or when the UI thread has stopped.
    virtual Status emit(std::string_view label, std::string_view event, std::string_view payload_json) = 0;
    // Any thread; never blocks. Whether `url` is the app's own page: of the embedded files, or of the origin of
    // the page the window was built to load. Only such a page may call commands, and events reach no other
    // page (a page the window was navigated to from elsewhere gets nothing).
    virtual bool is_app_page(std::string_view url) const = 0;
    // Any thread; never blocks. Opens an address with the system's default handler for it.
    virtual Status open_url(std::string_view url) = 0;

    // --- Monitors ---------------------------------------------------------------------------------------

    // Any thread: at once on the UI thread, elsewhere waiting for the UI thread's answer. None when the query
    // fails or no monitor is primary.
    virtual std::optional<Monitor> primary_monitor() = 0;
    // As `primary_monitor`; in the order the system lists them. None when the query fails.
    virtual std::optional<std::vector<Monitor>> monitors() = 0;

    // --- The tray ---------------------------------------------------------------------------------------

    // UI thread. Fail with the toolkit's error.
    virtual Result<std::shared_ptr<MenuItem>> create_menu_item(MenuItemSpec params) = 0;
    virtual Result<std::shared_ptr<Menu>> create_menu() = 0;
    // UI thread. The icon lives as long as the program; `find_tray` finds it by its id.
    virtual Status build_tray(TrayIconSpec params) = 0;
    // Any thread; never blocks. None before the icon is built.
    virtual std::shared_ptr<TrayIcon> find_tray(std::string_view id) = 0;

    // --- The desktop around the window ------------------------------------------------------------------

    // Any thread; blocks for a round trip to the display server. Since the last keyboard or mouse input in
    // this session; none when it cannot be asked.
    virtual std::optional<std::chrono::milliseconds> time_since_last_input() = 0;
    // Any thread; blocks for a round trip to the display server.
    virtual Foreground foreground() = 0;
    // Any thread; blocks for a round trip to the display server. None when it cannot be asked.
    virtual std::optional<NotificationState> notification_state() = 0;

    // --- Launch at login, the single instance and app links ---------------------------------------------

    // UI thread; blocks on the disk. The command line that starts the program at login; none when no entry
    // exists or it cannot be read as text.
    virtual std::optional<std::string> autostart_command() = 0;
    // UI thread; blocks on the disk. Creates or replaces the entry.
    virtual Status set_autostart_command(std::string_view command_line) = 0;
    // UI thread; blocks on the disk. Success also when there was none.
    virtual Status remove_autostart_command() = 0;
    // UI thread. Makes the system start this program with a link of `scheme` as its one argument.
    virtual Status register_url_scheme(std::string_view scheme) = 0;
    // UI thread. The links this process was started with, of the registered schemes.
    virtual Result<std::vector<std::string>> current_links() = 0;
    // UI thread. `listener` receives, on the UI thread, the links that later launches bring.
    virtual void on_links_opened(std::function<void(std::vector<std::string>)> listener) = 0;

    // --- Updates ----------------------------------------------------------------------------------------

    // Any thread; never blocks. None when this build has no update service.
    virtual std::shared_ptr<Updater> updater() = 0;
};

}  // namespace ambrel::host
