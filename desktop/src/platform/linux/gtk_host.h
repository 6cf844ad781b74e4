// The host on Linux: GTK3 windows with a WebKitGTK web view, a GtkStatusIcon tray and X11 queries.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_context.h"
#include "host/host_base.h"
#include "platform/x11_input_monitor.h"

namespace ambrel::platform::linux_host {

class WebWindow;
class StatusTray;
class InstanceGuard;

// The scheme the embedded files are served from.
inline constexpr const char* kAppScheme = "app";

// The host's primitives on GTK; the rules are the base's.
class GtkHost final : public host::HostBase, public std::enable_shared_from_this<GtkHost> {
public:
    // `context` outlives the host; `updater` may be empty.
    GtkHost(std::vector<std::string> arguments, const manifest::AppContext& context,
            std::shared_ptr<host::Updater> updater);
    ~GtkHost() override;

    int run(host::Handlers handlers) override;
    void post(std::function<void()> fn) override;
    bool on_ui_thread() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
    void exit(int code) override;
    host::Status restart() override;

    std::vector<std::string> arguments() const override { return arguments_; }
    std::optional<std::string> env(std::string_view name) const override;
    void diagnostic(std::string_view line) override;
    host::Result<std::string> executable_path() const override;
    std::string package_version() const override { return context_.config.version; }

    host::Result<std::filesystem::path> app_data_dir() const override;
    host::Result<std::string> read_file(const std::filesystem::path& path) override;
    host::Status write_file(const std::filesystem::path& path, std::string_view content) override;
    host::Status create_dirs(const std::filesystem::path& path) override;
    bool file_exists(const std::filesystem::path& path) override;

    host::Status open_url(std::string_view url) override;

    std::optional<host::Monitor> primary_monitor() override;
    std::optional<std::vector<host::Monitor>> monitors() override;

    host::Result<std::shared_ptr<host::MenuItem>> create_menu_item(host::MenuItemSpec params) override;
    host::Result<std::shared_ptr<host::Menu>> create_menu() override;

    std::optional<std::chrono::milliseconds> time_since_last_input() override;
    host::Foreground foreground() override;
    std::optional<host::NotificationState> notification_state() override;

    std::optional<std::string> autostart_command() override;
    host::Status set_autostart_command(std::string_view command_line) override;
    host::Status remove_autostart_command() override;

    std::shared_ptr<host::Updater> updater() override { return updater_; }

    // --- For the window and the tray --------------------------------------------------------------------

    const manifest::AppContext& context() const { return context_; }
    // Forgets a window that was closed. UI thread.
    void forget_window(const std::string& label);
    // Runs `fn` on the UI thread and waits for its answer; none when the loop is not running, does not
    // answer within a few seconds, or is stopping the threads (and so waits for this one). Any thread.
    template <class T>
    std::optional<T> ask_ui(std::function<std::optional<T>()> fn);
    bool loop_running() const { return running_.load(); }

private:
    void start_thread(const std::string& name, std::function<void()> body) override;
    host::Result<std::shared_ptr<host::HostWindow>> make_window(const host::WindowSpec& params) override;
    host::Result<std::shared_ptr<host::TrayIcon>> make_tray(host::TrayIconSpec params) override;
    host::Status deliver_later(std::function<void()> deliver) override;
    host::Status register_scheme_handler(std::string_view scheme) override;

    std::optional<host::Monitor> primary_monitor_now();
    std::optional<std::vector<host::Monitor>> monitors_now();

    const std::vector<std::string> arguments_;
    const manifest::AppContext& context_;
    const std::shared_ptr<host::Updater> updater_;
    std::thread::id ui_thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    int exit_code_ = 0;
    std::mutex diagnostic_mutex_;
    std::unique_ptr<InstanceGuard> instance_guard_;
    X11InputMonitor input_monitor_;
};

template <class T>
std::optional<T> GtkHost::ask_ui(std::function<std::optional<T>()> fn) {
    if (on_ui_thread()) return fn();
    if (!running_) return std::nullopt;
    auto promise = std::make_shared<std::promise<std::optional<T>>>();
    auto answer = promise->get_future();
    post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (threads_stopping() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    }
    return answer.get();
}

}  // namespace ambrel::platform::linux_host
