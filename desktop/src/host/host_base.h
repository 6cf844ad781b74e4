// The rules every host shares: which page may call what, the host's own commands, the checks of an event, the
// window and tray registries, second launches and app links, and the catch-all of the threads. An implementation
// adds only its primitives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "permissions.h"

namespace ambrel::host {

// The origin the embedded files are served from.
inline constexpr std::string_view kAppOrigin = "app://localhost";

// A window as the host keeps it: the page it shows and the delivery of an event to that page. UI thread.
class HostWindow : public Window {
public:
    // The page's current address; empty before the first load.
    virtual std::string page_url() const = 0;
    virtual void deliver_event(const std::string& event, const std::string& payload_json) = 0;
};

class HostBase : public Host {
public:
    // `permissions` is the page-permission table that every page command is checked against.
    explicit HostBase(manifest::PagePermissionTable permissions) : permissions_(std::move(permissions)) {}

    void spawn_thread(std::string name, std::function<void()> body) final;
    // Stops the threads on real time, waiting for them up to 5 s.
    void stop_threads() override;
    // Any thread. Whether `stop_threads` has been called: a thread that waits for the UI thread gives up.
    bool threads_stopping() const;

    Result<std::shared_ptr<Window>> build_window(WindowSpec params) final;
    std::shared_ptr<Window> find_window(std::string_view label) final;
    Status emit(std::string_view label, std::string_view event, std::string_view payload_json) override;
    bool is_app_page(std::string_view url) const final;

    Status build_tray(TrayIconSpec params) final;
    std::shared_ptr<TrayIcon> find_tray(std::string_view id) final;

    Status register_url_scheme(std::string_view scheme) override;
    Result<std::vector<std::string>> current_links() override;
    void on_links_opened(std::function<void(std::vector<std::string>)> listener) final;

    // --- What the implementation hands on, each on the UI thread ----------------------------------------------

    // A page command from the window `label`: refused unless the page is the app's own and the permission table
    // lets that window call it; then the host's own commands ("plugin:…"), else the program's handler; rejected
    // when neither takes it.
    void dispatch_command(std::string_view label, PageCommand command, CommandReply reply);
    void window_event(Window& window, WindowEvent& event);
    // A later launch of the program: the link it carries, if any, to the listener, then the program's handler.
    void second_launch(std::vector<std::string> arguments, std::string working_dir);
    // The system asks the program to end: the program's quit handler, else the loop ends with 0.
    void quit_request();

protected:
    // The program's handlers, kept by `run` on the UI thread before the loop starts.
    void set_handlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // --- The primitives --------------------------------------------------------------------------------------

    // Starts a detached thread running `body`, which catches everything itself. Throws std::system_error when
    // the system cannot create it.
    virtual void start_thread(const std::string& name, std::function<void()> body) = 0;
    // UI thread. Builds the window with its web view and starts loading its page.
    virtual Result<std::shared_ptr<HostWindow>> make_window(const WindowSpec& params) = 0;
    // UI thread. Builds the tray icon.
    virtual Result<std::shared_ptr<TrayIcon>> make_tray(TrayIconSpec params) = 0;
    // Any thread; never blocks. Runs `deliver` on the UI thread; fails when the loop has stopped.
    virtual Status deliver_later(std::function<void()> deliver) = 0;
    // UI thread. Makes the system start this program with a link of `scheme` as its one argument.
    virtual Status register_scheme_handler(std::string_view scheme) = 0;

    // --- For the implementation ------------------------------------------------------------------------------

    // A sleep on real time that `stop_threads` ends by throwing ThreadStopped.
    void sleep_unless_stopped(std::chrono::milliseconds duration);
    // Hands links that reached this program to the program's listener. UI thread.
    void links_opened(std::vector<std::string> links);
    // The page the window `label` is (or will be) built to load, whose origin counts as the app's.
    void set_window_page(const std::string& label, std::string page);
    // Keeps a window made outside `build_window`, showing `page` (the page it was built for).
    void keep_window(const std::string& label, std::string page, std::shared_ptr<HostWindow> window);
    // Forgets a closed window; returns it, for the caller to let go of when the toolkit is done with it.
    std::shared_ptr<HostWindow> drop_window(std::string_view label);
    std::vector<std::shared_ptr<HostWindow>> windows() const;
    // Lets go of every window and icon, once the loop has ended.
    void clear_registries();

private:
    const manifest::PagePermissionTable permissions_;
    Handlers handlers_;  // set before the loop, read on the UI thread

    mutable std::mutex mutex_;  // guards the maps below, for lookups only
    std::map<std::string, std::shared_ptr<HostWindow>, std::less<>> windows_;
    std::map<std::string, std::string, std::less<>> window_pages_;  // label -> the URL the window was built with
    std::map<std::string, std::shared_ptr<TrayIcon>, std::less<>> trays_;

    mutable std::mutex threads_mutex_;  // guards the two below
    std::condition_variable threads_changed_;
    int live_threads_ = 0;
    bool stopping_ = false;

    std::vector<std::string> schemes_;                              // UI thread
    std::function<void(std::vector<std::string>)> links_listener_;  // UI thread
};

}  // namespace ambrel::host
