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

#include "lib/app_links.h"
#include "lib/launch_at_login.h"
#include "platform/linux/autostart_entry.h"
#include "platform/linux/instance_socket.h"
#include "platform/linux/page_plugins.h"
#include "platform/linux/status_tray.h"
#include "platform/linux/url_scheme_entry.h"
#include "platform/linux/web_window.h"
#include "platform/linux/x11_desktop.h"

namespace ambrel::platform::linux_host {

namespace {

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// SIGTERM or SIGINT, delivered by GLib on the UI thread.
gboolean quit_requested(gpointer data) {
    static_cast<GtkHost*>(data)->quit_request();
    return G_SOURCE_CONTINUE;
}

host::Status io_error(const std::string& what, const std::filesystem::path& path, const std::error_code& error) {
    return host::Status::failed(what + " " + path.string() + ": " + error.message());
}

// GTK's logical rectangle in physical pixels.
host::PhysicalRect physical(const GdkRectangle& rect, int scale) {
    return host::PhysicalRect{{rect.x * scale, rect.y * scale},
                              {std::uint32_t(rect.width * scale), std::uint32_t(rect.height * scale)}};
}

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
    : arguments_(std::move(arguments)), context_(context), updater_(std::move(updater)) {}

GtkHost::~GtkHost() {
    if (instance_guard_) instance_guard_->release();
}

// --- The event loop and threads -----------------------------------------------------------------------------

int GtkHost::run(host::Handlers handlers) {
    ui_thread_ = std::this_thread::get_id();
    handlers_ = std::move(handlers);

    // A later launch hands its arguments to the running instance and ends.
    char cwd[4096] = {};
    const Launch launch{arguments_, getcwd(cwd, sizeof cwd) != nullptr ? cwd : ""};
    if (const auto socket = instance_socket_path(context_.config.identifier)) {
        auto guard = InstanceGuard::acquire(*socket, launch);
        if (!guard) {
            diagnostic("ambrel-desktop: no single-instance guard: " + guard.error().message);
        } else if (guard->first == InstanceGuard::Role::later) {
            return 0;
        } else {
            instance_guard_ = std::move(guard->second);
        }
    }

    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) {
        diagnostic("Failed to setup app: no display: the DISPLAY variable names no X server that answers");
        return 101;
    }
    running_ = true;
    const guint signal_sources[] = {g_unix_signal_add(SIGTERM, quit_requested, this),
                                    g_unix_signal_add(SIGINT, quit_requested, this)};
    if (instance_guard_) {
        instance_guard_->serve([this](Launch later) {
            post([this, later = std::move(later)]() mutable {
                handle_launch(std::move(later.arguments), std::move(later.working_dir));
            });
        });
    }
    post([this] {
        if (handlers_.setup) {
            if (auto set_up = handlers_.setup(); !set_up) {
                diagnostic("Failed to setup app: " + set_up.error().message);
                exit(101);
            }
        }
    });
    gtk_main();
    for (const guint source : signal_sources) g_source_remove(source);
    running_ = false;
    ended_ = true;
    if (instance_guard_) instance_guard_->release();
    {
        const std::lock_guard lock(mutex_);
        windows_.clear();
        trays_.clear();
    }
    return exit_code_;
}

void GtkHost::handle_launch(std::vector<std::string> arguments, std::string working_dir) {
    const auto link = launch_link(arguments, schemes_);
    if (handlers_.on_second_instance) handlers_.on_second_instance(arguments, std::move(working_dir));
    if (link && links_listener_) links_listener_({*link});
}

void GtkHost::post(std::function<void()> fn) {
    if (ended_) return;
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), drop_posted);
}

bool GtkHost::on_ui_thread() const { return running_ && std::this_thread::get_id() == ui_thread_; }

void GtkHost::spawn_thread(std::string name, std::function<void()> body) {
    std::thread thread([this, name, body = std::move(body)] {
        if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
            body();
        } catch (const std::exception& failure) {
            diagnostic("ambrel-desktop: thread " + name + " ended: " + failure.what());
        } catch (...) {
            diagnostic("ambrel-desktop: thread " + name + " ended by an unknown failure");
        }
    });
    thread.detach();
}

void GtkHost::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void GtkHost::quit_request() {
    if (handlers_.on_quit_request) {
        handlers_.on_quit_request();
    } else {
        exit(0);
    }
}

void GtkHost::exit(int code) {
    exit_code_ = code;
    if (running_) gtk_main_quit();
}

host::Status GtkHost::restart() {
    auto path = executable_path();
    if (!path) return path.error();
    if (instance_guard_) instance_guard_->release();
    std::vector<char*> argv;
    for (const auto& argument : arguments_) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(path->c_str(), argv.data());
    return host::Status::failed("cannot start " + *path + " again: " + std::strerror(errno));
}

// --- The process and its environment ------------------------------------------------------------------------

std::optional<std::string> GtkHost::env(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void GtkHost::diagnostic(std::string_view line) {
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
    if (in.bad()) return host::Error{"cannot read " + path.string()};
    return content.str();
}

host::Status GtkHost::write_file(const std::filesystem::path& path, std::string_view content) {
    auto temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
        if (!out.flush()) return host::Status::failed("cannot write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return io_error("cannot write", path, error);
    return {};
}

host::Status GtkHost::create_dirs(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error && !std::filesystem::is_directory(path)) return io_error("cannot create", path, error);
    return {};
}

bool GtkHost::file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// --- The page -----------------------------------------------------------------------------------------------

host::Result<std::shared_ptr<host::Window>> GtkHost::build_window(host::WindowSpec params) {
    if (!on_ui_thread()) return host::Error{"windows are built on the UI thread"};
    if (find_window(params.label)) return host::Error{"a window \"" + params.label + "\" exists already"};
    {
        const std::lock_guard lock(mutex_);
        window_pages_.insert_or_assign(params.label, params.url.value_or(std::string(kAppOrigin) + "/index.html"));
    }
    auto window = WebWindow::create(*this, params);
    if (!window) return window.error();
    const std::lock_guard lock(mutex_);
    windows_.emplace(params.label, *window);
    return std::shared_ptr<host::Window>(*window);
}

std::shared_ptr<host::Window> GtkHost::find_window(std::string_view label) {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

void GtkHost::forget_window(const std::string& label) {
    std::shared_ptr<WebWindow> closed;
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = windows_.find(label); found != windows_.end()) {
            closed = std::move(found->second);
            windows_.erase(found);
        }
    }
    // Destroyed after the close request's signal has returned.
    if (closed) post([closed] {});
}

host::Status GtkHost::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
    if (!host::valid_event_name(event)) return host::Status::failed("\"" + std::string(event) + "\" is no event name");
    if (ended_ || !running_) return host::Status::failed("the event loop is not running");
    post([this, label = std::string(label), event = std::string(event), payload = std::string(payload_json)] {
        std::shared_ptr<WebWindow> window;
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = windows_.find(label); found != windows_.end()) window = found->second;
        }
        // A page the window was sent to from elsewhere hears nothing.
        if (window && is_app_page(window->page_url())) window->deliver_event(event, payload);
    });
    return {};
}

bool GtkHost::is_app_page(std::string_view url) const {
    if (url.starts_with(std::string(kAppOrigin) + "/")) return true;
    const std::lock_guard lock(mutex_);
    for (const auto& [label, page] : window_pages_) {
        if (!page.starts_with(kAppOrigin) && host::same_origin(page, url)) return true;
    }
    return false;
}

host::Status GtkHost::open_url(std::string_view url) {
    const std::string address(url);
    GError* failure = nullptr;
    // The desktop's default handler for the address, started without a shell.
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &failure)) {
        host::Status status =
            host::Status::failed("cannot open " + address + ": " + (failure ? failure->message : "unknown error"));
        g_clear_error(&failure);
        return status;
    }
    return {};
}

void GtkHost::dispatch_command(const std::string& label, host::PageCommand command, host::CommandReply reply) {
    if (!is_app_page(command.page_url)) {
        reply(host::Error{"commands are answered for the app's own page only"});
        return;
    }
    const bool local = command.page_url.starts_with(std::string(kAppOrigin) + "/");
    if (!context_.page_permissions.allows(command.name, manifest::Caller{label, local})) {
        reply(host::Error{command.name + " not allowed on window \"" + label + "\""});
        return;
    }
    if (run_page_plugin(*this, label, command, reply)) return;
    if (handlers_.on_command && handlers_.on_command(command, reply)) return;
    reply(host::Error{"unknown command " + command.name});
}

void GtkHost::window_event(host::Window& window, host::WindowEvent& event) {
    if (handlers_.on_window_event) handlers_.on_window_event(window, event);
}

// --- Monitors -----------------------------------------------------------------------------------------------

std::optional<host::Monitor> GtkHost::primary_monitor_now() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr) return std::nullopt;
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
    return ask_ui<host::Monitor>([this] { return primary_monitor_now(); });
}

std::optional<std::vector<host::Monitor>> GtkHost::monitors() {
    return ask_ui<std::vector<host::Monitor>>([this] { return monitors_now(); });
}

// --- The tray -----------------------------------------------------------------------------------------------

host::Result<std::shared_ptr<host::MenuItem>> GtkHost::create_menu_item(host::MenuItemSpec params) {
    if (!on_ui_thread()) return host::Error{"menus are built on the UI thread"};
    return std::shared_ptr<host::MenuItem>(std::make_shared<StatusMenuItem>(*this, params));
}

host::Result<std::shared_ptr<host::Menu>> GtkHost::create_menu() {
    if (!on_ui_thread()) return host::Error{"menus are built on the UI thread"};
    return std::shared_ptr<host::Menu>(std::make_shared<StatusMenu>());
}

host::Status GtkHost::build_tray(host::TrayIconSpec params) {
    if (!on_ui_thread()) return host::Status::failed("the tray is built on the UI thread");
    if (find_tray(params.id)) return host::Status::failed("a tray icon \"" + params.id + "\" exists already");
    const std::string id = params.id;
    auto tray = std::make_shared<StatusTray>(*this, std::move(params));
    const std::lock_guard lock(mutex_);
    trays_.emplace(id, std::move(tray));
    return {};
}

std::shared_ptr<host::TrayIcon> GtkHost::find_tray(std::string_view id) {
    const std::lock_guard lock(mutex_);
    const auto found = trays_.find(id);
    return found == trays_.end() ? nullptr : found->second;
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
        const std::lock_guard lock(mutex_);
        for (const auto& [label, window] : windows_) {
            if (window->xid() == active->xid) return host::Foreground::ours;
        }
        return host::Foreground::other_process;
    });
    return answer.value_or(host::Foreground::other_process);
}

std::optional<host::NotificationState> GtkHost::notification_state() {
    return ask_ui<host::NotificationState>([]() -> std::optional<host::NotificationState> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return std::nullopt;
        const auto active = active_window();
        // A program in full screen stands for the system's busy state.
        if (active && active->full_screen && active->pid != static_cast<unsigned long>(getpid())) {
            return host::NotificationState::busy;
        }
        return host::NotificationState::accepts_notifications;
    });
}

// --- Launch at login, the single instance and app links -----------------------------------------------------

std::optional<std::string> GtkHost::autostart_command() {
    const auto path = autostart_entry_path(context_.config.identifier);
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

host::Status GtkHost::register_url_scheme(std::string_view scheme) {
    const auto path = url_scheme_entry_path(context_.config.identifier, scheme);
    if (!path) return host::Status::failed("neither XDG_DATA_HOME nor HOME names a folder");
    auto program = executable_path();
    if (!program) return program.error();
    auto registered = register_url_scheme_entry(
        *path, url_scheme_entry(context_.config.product_name, quote_argument(*program), scheme), scheme);
    if (!registered)
        diagnostic("ambrel-desktop: links of " + std::string(scheme) +
                   " not registered: " + registered.error().message);
    // The links still reach this program when it runs; only the desktop's part failed.
    schemes_.emplace_back(scheme);
    return registered;
}

host::Result<std::vector<std::string>> GtkHost::current_links() {
    std::vector<std::string> links;
    if (auto link = launch_link(arguments_, schemes_)) links.push_back(std::move(*link));
    return links;
}

void GtkHost::on_links_opened(std::function<void(std::vector<std::string>)> listener) {
    links_listener_ = std::move(listener);
}

}  // namespace ambrel::platform::linux_host
