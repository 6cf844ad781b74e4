// The host on Linux: the GTK main loop as the UI thread, files, the page's window, monitors and the desktop.
#include "platform/linux/gtk_host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "host/replace_file.h"
#include "platform/linux/autostart_entry.h"
#include "platform/linux/instance_socket.h"
#include "platform/linux/status_tray.h"
#include "platform/linux/url_scheme_entry.h"
#include "platform/linux/web_window.h"
#include "platform/linux/x11_desktop.h"
#include "wiring/launch_at_login.h"

namespace ambrel::platform::linux_host {

namespace {

// Runs the program on a GTK main loop and gives the rest of it files, windows, monitors, a tray
// and desktop services. run takes the single-instance guard, starts GTK, queues the setup and
// stays in the loop until it is quit, then gives up the guard and clears the registries. Work for
// the UI thread goes through post, as a heap-allocated function that run_posted calls and
// drop_posted frees. Questions about monitors and the active window go through ask_ui. running_
// and ended_ mark the loop's life: outside it on_ui_thread is false, and after it post drops its
// work.
gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when it destroys the source, whether or not the function has run, so run_posted
// must not delete it as well.
void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// SIGTERM or SIGINT, delivered by GLib on the UI thread.
gboolean quit_requested(gpointer data) {
    static_cast<GtkHost*>(data)->quit_request();
    // Keeps the source, so a repeated signal is handled too and run still finds the source to
    // remove after the loop.
    return G_SOURCE_CONTINUE;
}

host::Status io_error(const std::string& what, const std::filesystem::path& path, const std::error_code& error) {
    return host::Status::failed(what + " " + path.string() + ": " + error.message());
}

// GTK's logical rectangle in physical pixels.
host::PhysicalRect physical(const GdkRectangle& rect, int scale) {
    // Position and size are both multiplied: at scale 2, a 1920 x 1080 rectangle at 1920, 0
    // becomes 3840 x 2160 at 3840, 0.
    return host::PhysicalRect{{rect.x * scale, rect.y * scale},
                              {std::uint32_t(rect.width * scale), std::uint32_t(rect.height * scale)}};
}

// The index serves just to name a monitor that reports no model, as in "monitor 1".
host::Monitor describe(GdkMonitor* monitor, int index) {
    GdkRectangle bounds{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return host::Monitor{model != nullptr ? model : "monitor " + std::to_string(index), physical(bounds, scale),
                         physical(work, scale), double(scale)};
}

}  // namespace

GtkHost::GtkHost(std::vector<std::string> arguments, const manifest::AppContext& context,
                 std::shared_ptr<host::Updater> updater)
    : HostBase(context.page_permissions),
      arguments_(std::move(arguments)),
      context_(context),
      updater_(std::move(updater)) {}

GtkHost::~GtkHost() {
    // Covers a run that returned early, such as one without a display. After a full run this is a
    // second call, so release has to bear being repeated.
    if (instance_guard_) instance_guard_->release();
}

// --- The event loop and threads -----------------------------------------------------------------------------

int GtkHost::run(host::Handlers handlers) {
    // The thread that calls run becomes the UI thread; on_ui_thread compares against it.
    ui_thread_ = std::this_thread::get_id();
    // Copied before the handlers are moved away in the next line.
    const auto setup = handlers.setup;
    set_handlers(std::move(handlers));

    // A later launch hands its arguments to the running instance and ends.
    char cwd[4096] = {};
    // When the working directory cannot be had, or does not fit the buffer, an empty string is
    // handed on.
    const Launch launch{arguments_, getcwd(cwd, sizeof cwd) != nullptr ? cwd : ""};
    if (const auto socket = instance_socket_path(context_.config.identifier)) {
        auto guard = InstanceGuard::acquire(*socket, launch);
        if (!guard) {
            // Not fatal: the program goes on without a guard, so later launches will not find this
            // one.
            diagnostic("ambrel-desktop: no single-instance guard: " + guard.error().message);
        } else if (guard->first == InstanceGuard::Role::later) {
            // Returns before GTK is started, so handing over the arguments needs no display.
            return 0;
        } else {
            instance_guard_ = std::move(guard->second);
        }
    }

    // Without a display the application cannot be built: the fatal error of every failure to build it.
    int argc = 0;
    // With an argument count of zero and no array, GTK gets none of the program's command line to
    // parse.
    if (!gtk_init_check(&argc, nullptr)) {
        diagnostic("error while running Ambrel: no display: the DISPLAY variable names no X server that answers");
        return 101;
    }
    // Set before the setup is queued and the loop entered, so that on_ui_thread, exit and
    // deliver_later already work for the first posted function.
    running_ = true;
    const guint signal_sources[] = {g_unix_signal_add(SIGTERM, quit_requested, this),
                                    g_unix_signal_add(SIGINT, quit_requested, this)};
    if (instance_guard_) {
        instance_guard_->serve([this](Launch later) {
            // Goes through post so that second_launch runs on the UI thread, whichever thread the
            // guard calls from.
            post([this, later = std::move(later)]() mutable {
                second_launch(std::move(later.arguments), std::move(later.working_dir));
            });
        });
    }
    // Posted rather than called, so that the setup runs inside the loop: an exit from it then has
    // a loop to quit, and a failed setup ends the program with 101.
    post([this, setup] {
        if (setup) {
            if (auto set_up = setup(); !set_up) {
                diagnostic("Failed to setup app: " + set_up.error().message);
                exit(101);
            }
        }
    });
    gtk_main();
    for (const guint source : signal_sources) g_source_remove(source);
    // The flags change before the cleanup, so work that the cleanup posts is dropped rather than
    // queued for a loop that has ended.
    running_ = false;
    ended_ = true;
    if (instance_guard_) instance_guard_->release();
    clear_registries();
    return exit_code_;
}

void GtkHost::post(std::function<void()> fn) {
    if (ended_) return;
    // g_idle_add_full may be called from other threads. The default priority, higher than that of
    // GTK's redrawing, keeps posted work from waiting behind it; functions of equal priority run
    // in the order they were posted.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), drop_posted);
}

// False before and after the loop even on the thread that called run, so a caller must not take it
// for a plain thread comparison.
bool GtkHost::on_ui_thread() const { return running_ && std::this_thread::get_id() == ui_thread_; }

void GtkHost::start_thread(const std::string& name, std::function<void()> body) {
    std::thread thread([name, body = std::move(body)] {
        // Linux allows 15 bytes for a thread's name and refuses a longer one outright, so
        // "window-place-watcher" is cut to "window-place-wa".
        if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body();
    });
    // Nobody joins the thread, so whatever the body uses has to outlive it or be held by the body
    // itself.
    thread.detach();
}

void GtkHost::sleep_for(std::chrono::milliseconds duration) { sleep_unless_stopped(duration); }

// Does not end the process: it stores the code and asks the loop to stop, and run returns the code
// after its cleanup. The caller's own code goes on after this returns.
void GtkHost::exit(int code) {
    exit_code_ = code;
    if (running_) gtk_main_quit();
}

host::Status GtkHost::restart() {
    auto path = executable_path();
    if (!path) return path.error();
    // Given up before the program is replaced, so that the new start can become the first instance
    // instead of handing its arguments to this one.
    if (instance_guard_) instance_guard_->release();
    std::vector<char*> argv;
    // execv takes pointers to non-const characters but does not change them. They point into
    // arguments_, which stays untouched until the call.
    for (const auto& argument : arguments_) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(path->c_str(), argv.data());
    // Reached on failure alone, since a successful execv does not return.
    return host::Status::failed("cannot start " + *path + " again: " + std::strerror(errno));
}

// --- The process and its environment ------------------------------------------------------------------------

std::optional<std::string> GtkHost::env(std::string_view name) const {
    // getenv needs a terminating null, which a string_view does not promise, hence the temporary
    // string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void GtkHost::diagnostic(std::string_view line) {
    // Keeps lines written by different threads from mixing.
    const std::lock_guard lock(diagnostic_mutex_);
    std::cerr << line << std::endl;
}

host::Result<std::string> GtkHost::executable_path() const {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return host::Error{"cannot find the program's path: " + error.message()};
    return path.string();
}

// --- Files --------------------------------------------------------------------------------------------------

host::Result<std::filesystem::path> GtkHost::app_data_dir() const {
    std::filesystem::path base;
    // A relative value is passed over like a missing one, so XDG_DATA_HOME set to "data" falls
    // back to HOME.
    if (const auto data = env("XDG_DATA_HOME"); data && data->starts_with('/')) {
        base = *data;
    } else if (const auto home = env("HOME"); home && home->starts_with('/')) {
        base = std::filesystem::path(*home) / ".local" / "share";
    } else {
        return host::Error{"neither XDG_DATA_HOME nor HOME names a folder"};
    }
    return base / context_.config.identifier;
}

host::Result<std::string> GtkHost::read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return host::Error{"cannot read " + path.string() + ": " + std::strerror(errno)};
    std::ostringstream content;
    content << in.rdbuf();
    // Looks at the input stream alone: copying an empty file sets the fail bit on content, not on
    // in, so it gives an empty string and no error.
    if (in.bad()) return host::Error{"cannot read " + path.string()};
    return content.str();
}

host::Status GtkHost::write_file(const std::filesystem::path& path, std::string_view content) {
    return host::replace_file(path, content);
}

host::Status GtkHost::create_dirs(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // An error does not count when the folder is there after all, for instance because another
    // process made it meanwhile.
    if (error && !std::filesystem::is_directory(path)) return io_error("cannot create", path, error);
    return {};
}

bool GtkHost::file_exists(const std::filesystem::path& path) {
    std::error_code error;
    // With an error code passed, a path that cannot be examined gives false instead of throwing.
    return std::filesystem::exists(path, error);
}

// --- The page -----------------------------------------------------------------------------------------------

host::Result<std::shared_ptr<host::HostWindow>> GtkHost::make_window(const host::WindowSpec& params) {
    auto window = WebWindow::create(*this, params);
    if (!window) return window.error();
    return std::shared_ptr<host::HostWindow>(*window);
}

// The empty posted function just carries the window's pointer, which drop_posted lets go of on a
// later turn of the loop.
void GtkHost::forget_window(const std::string& label) {
    // Destroyed after the close request's signal has returned.
    if (auto closed = drop_window(label)) post([closed] {});
}

host::Status GtkHost::deliver_later(std::function<void()> deliver) {
    // post drops work silently once the loop has ended, so this check is what lets the caller
    // learn of it.
    if (ended_ || !running_) return host::Status::failed("the event loop is not running");
    post(std::move(deliver));
    return {};
}

host::Status GtkHost::open_url(std::string_view url) {
    const std::string address(url);
    GError* failure = nullptr;
    // The desktop's default handler for the address, started without a shell.
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &failure)) {
        // The message is copied into the status before g_clear_error frees it.
        host::Status status =
            host::Status::failed("cannot open " + address + ": " + (failure ? failure->message : "unknown error"));
        g_clear_error(&failure);
        return status;
    }
    return {};
}

// --- Monitors -----------------------------------------------------------------------------------------------

std::optional<host::Monitor> GtkHost::primary_monitor_now() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr) return std::nullopt;
    // Looks up the primary monitor's index so that one without a model gets the same name here as
    // in monitors_now.
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
        if (gdk_display_get_monitor(display, index) == primary) return describe(primary, index);
    }
    return describe(primary, 0);
}

std::optional<std::vector<host::Monitor>> GtkHost::monitors_now() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    std::vector<host::Monitor> all;
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
        all.push_back(describe(gdk_display_get_monitor(display, index), index));
    }
    return all;
}

std::optional<host::Monitor> GtkHost::primary_monitor() {
    // GDK is to be used on the UI thread, so the public calls wrap the _now versions in ask_ui.
    return ask_ui<host::Monitor>([this] { return primary_monitor_now(); });
}

std::optional<std::vector<host::Monitor>> GtkHost::monitors() {
    return ask_ui<std::vector<host::Monitor>>([this] { return monitors_now(); });
}

// --- The tray -----------------------------------------------------------------------------------------------

host::Result<std::shared_ptr<host::MenuItem>> GtkHost::create_menu_item(host::MenuItemSpec params) {
    // Refuses instead of passing the work on to the UI thread. As on_ui_thread is false outside
    // the loop, menus cannot be built before it starts, either.
    if (!on_ui_thread()) return host::Error{"menus are built on the UI thread"};
    return std::shared_ptr<host::MenuItem>(std::make_shared<StatusMenuItem>(*this, params));
}

host::Result<std::shared_ptr<host::Menu>> GtkHost::create_menu() {
    if (!on_ui_thread()) return host::Error{"menus are built on the UI thread"};
    return std::shared_ptr<host::Menu>(std::make_shared<StatusMenu>());
}

host::Result<std::shared_ptr<host::TrayIcon>> GtkHost::make_tray(host::TrayIconSpec params) {
    return std::shared_ptr<host::TrayIcon>(std::make_shared<StatusTray>(*this, std::move(params)));
}

// --- The desktop around the window --------------------------------------------------------------------------

std::optional<std::chrono::milliseconds> GtkHost::time_since_last_input() {
    return input_monitor_.time_since_last_input();
}

host::Foreground GtkHost::foreground() {
    const auto answer = ask_ui<host::Foreground>([this]() -> std::optional<host::Foreground> {
        const auto active = active_window();
        if (!active) return host::Foreground::no_window;
        if (active->pid && *active->pid == static_cast<unsigned long>(getpid())) return host::Foreground::ours;
        // Compares window ids as well, for an active window that names no process or another one
        // than this, yet is one of the program's own.
        for (const auto& window : windows()) {
            if (static_cast<WebWindow&>(*window).xid() == active->xid) return host::Foreground::ours;
        }
        return host::Foreground::other_process;
    });
    // With no answer from the UI thread, the program counts as not being in front.
    return answer.value_or(host::Foreground::other_process);
}

std::optional<host::NotificationState> GtkHost::notification_state() {
    return ask_ui<host::NotificationState>([]() -> std::optional<host::NotificationState> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return std::nullopt;
        const auto active = active_window();
        // A program in full screen stands for the system's busy state.
        if (active && active->full_screen && active->pid != static_cast<unsigned long>(getpid())) {
            // Also reached when the full-screen window names no process: an empty pid compares
            // unequal to every number, this program's included.
            return host::NotificationState::busy;
        }
        return host::NotificationState::accepts_notifications;
    });
}

// --- Launch at login, the single instance and app links -----------------------------------------------------

std::optional<std::string> GtkHost::autostart_command() {
    const auto path = autostart_entry_path(context_.config.identifier);
    // No folder and an entry that counts as off look the same to the caller; the two functions
    // that change the entry report a missing folder as a failure.
    return path ? read_autostart_entry(*path) : std::nullopt;
}

host::Status GtkHost::set_autostart_command(std::string_view command_line) {
    const auto path = autostart_entry_path(context_.config.identifier);
    if (!path) return host::Status::failed("neither XDG_CONFIG_HOME nor HOME names a folder");
    return write_autostart_entry(*path, command_line);
}

host::Status GtkHost::remove_autostart_command() {
    const auto path = autostart_entry_path(context_.config.identifier);
    if (!path) return host::Status::failed("neither XDG_CONFIG_HOME nor HOME names a folder");
    return remove_autostart_entry(*path);
}

host::Status GtkHost::register_scheme_handler(std::string_view scheme) {
    const auto path = url_scheme_entry_path(context_.config.identifier, scheme);
    if (!path) return host::Status::failed("neither XDG_DATA_HOME nor HOME names a folder");
    // The entry records where the program lies now, so a program moved elsewhere has to register
    // again.
    auto program = executable_path();
    if (!program) return program.error();
    // The path is quoted as a single argument first, so one with spaces in it does not fall apart
    // in the entry's command line.
    return register_url_scheme_entry(
        *path, url_scheme_entry(context_.config.product_name, quote_argument(*program), scheme), scheme);
}

}  // namespace ambrel::platform::linux_host
