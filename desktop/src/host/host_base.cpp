// The rules every host shares, over the primitives of one implementation.
#include "host/host_base.h"

#include <exception>

#include "host/app_link.h"
#include "host/page_plugins.h"

namespace ambrel::host {

namespace {

// One of the embedded files (scheme and host compared without case).
bool embedded(std::string_view url) { return same_origin(url, kAppOrigin); }

}  // namespace

// --- Threads ------------------------------------------------------------------------------------------------

void HostBase::spawn_thread(std::string name, std::function<void()> body) {
    // The notification is sent with the lock held, so a waiter in stop_threads cannot return, and
    // let the host go, between the count's change and the notification.
    const auto ended = [this] {
        const std::lock_guard lock(threads_mutex_);
        --live_threads_;
        threads_changed_.notify_all();
    };
    {
        // Counted before the thread starts rather than inside it: otherwise stop_threads could
        // read zero while a thread already created had yet to count itself.
        const std::lock_guard lock(threads_mutex_);
        ++live_threads_;
    }
    try {
        start_thread(name, [this, name, body = std::move(body), ended] {
            try {
                // ThreadStopped, thrown out of sleep_unless_stopped, is the ordinary way for a
                // body to end and passes silently. Other exceptions become a diagnostic, since one
                // that escaped a thread's function would end the process. Each path then reaches
                // ended().
                body();
            } catch (const ThreadStopped&) {
            } catch (const std::exception& failure) {
                diagnostic("ambrel-desktop: thread " + name + " ended: " + failure.what());
            } catch (...) {
                diagnostic("ambrel-desktop: thread " + name + " ended by an unknown failure");
            }
            ended();
        });
    } catch (...) {
        // The thread was never created, so its count is taken back here; left in place, it would
        // make stop_threads wait its full five seconds.
        ended();
        throw;
    }
}

void HostBase::sleep_unless_stopped(std::chrono::milliseconds duration) {
    std::unique_lock lock(threads_mutex_);
    // The condition is shared with threads that end, so their notifications wake this sleep too;
    // the predicate sends it back to waiting unless stopping_ is set. Once it is set, a later call
    // throws at once, without sleeping.
    if (threads_changed_.wait_for(lock, duration, [this] { return stopping_; })) throw ThreadStopped{};
}

void HostBase::stop_threads() {
    std::unique_lock lock(threads_mutex_);
    stopping_ = true;
    // Wakes the sleepers, which throw once they get the lock; the wait below releases it, letting
    // them leave and count themselves down. A thread started by spawn_thread must not call this:
    // it is counted itself, so the count could not reach zero.
    threads_changed_.notify_all();
    threads_changed_.wait_for(lock, std::chrono::seconds(5), [this] { return live_threads_ == 0; });
}

bool HostBase::threads_stopping() const {
    const std::lock_guard lock(threads_mutex_);
    return stopping_;
}

// --- Windows and their pages --------------------------------------------------------------------------------

Result<std::shared_ptr<Window>> HostBase::build_window(WindowSpec params) {
    if (!on_ui_thread()) return Error{"windows are built on the UI thread"};
    if (find_window(params.label)) return Error{"a window \"" + params.label + "\" exists already"};
    // Recorded before make_window, which starts the page load, so that is_app_page knows the
    // page's origin by the time its first command arrives.
    set_window_page(params.label, params.url.value_or(std::string(kAppOrigin) + "/index.html"));
    // Called without mutex_, which is not recursive: an implementation that calls find_window or
    // set_window_page while building would otherwise deadlock.
    auto window = make_window(params);
    if (!window) return window.error();
    const std::lock_guard lock(mutex_);
    windows_.emplace(params.label, *window);
    return std::shared_ptr<Window>(*window);
}

void HostBase::set_window_page(const std::string& label, std::string page) {
    const std::lock_guard lock(mutex_);
    window_pages_.insert_or_assign(label, std::move(page));
}

void HostBase::keep_window(const std::string& label, std::string page, std::shared_ptr<HostWindow> window) {
    const std::lock_guard lock(mutex_);
    window_pages_.insert_or_assign(label, std::move(page));
    // Replaces a window already kept under the label, where build_window refuses a duplicate.
    windows_.insert_or_assign(label, std::move(window));
}

std::shared_ptr<Window> HostBase::find_window(std::string_view label) {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<HostWindow> HostBase::drop_window(std::string_view label) {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return nullptr;
    // Moved out before the erase, so the registry's reference passes to the caller and the window
    // is not destroyed here under the lock.
    auto closed = std::move(found->second);
    windows_.erase(found);
    return closed;
}

std::vector<std::shared_ptr<HostWindow>> HostBase::windows() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<HostWindow>> all;
    // A snapshot that shares ownership: the caller can walk it without the lock, even while
    // drop_window removes entries.
    for (const auto& [label, window] : windows_) all.push_back(window);
    return all;
}

void HostBase::clear_registries() {
    const std::lock_guard lock(mutex_);
    windows_.clear();
    trays_.clear();
}

bool HostBase::is_app_page(std::string_view url) const {
    if (embedded(url)) return true;
    const std::lock_guard lock(mutex_);
    for (const auto& [label, page] : window_pages_) {
        // A window built for one path of an outside origin makes the other paths of that origin
        // app pages too. Embedded pages are skipped because the url has just failed against their
        // origin.
        if (!embedded(page) && same_origin(page, url)) return true;
    }
    return false;
}

Status HostBase::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
    // Only a bad name or a failed hand-over is reported. The window is looked up later, so an
    // unknown label, or a window closed in the meantime, still gives success.
    if (!valid_event_name(event)) return Status::failed("\"" + std::string(event) + "\" is no event name");
    // The views are copied into strings because the closure may run after the caller's buffers are
    // gone.
    return deliver_later(
        [this, label = std::string(label), event = std::string(event), payload = std::string(payload_json)] {
            std::shared_ptr<HostWindow> window;
            {
                // The lock covers the lookup only: is_app_page takes mutex_ itself and would
                // deadlock if it were still held. The shared pointer keeps the window alive after
                // the lock is released.
                const std::lock_guard lock(mutex_);
                if (const auto found = windows_.find(label); found != windows_.end()) window = found->second;
            }
            // A page the window was sent to from elsewhere hears nothing.
            if (window && is_app_page(window->page_url())) window->deliver_event(event, payload);
        });
}

void HostBase::dispatch_command(std::string_view label, PageCommand command, CommandReply reply) {
    // One origin rule for commands and events: the page the window was built for (KS_DESKTOP_URL's) is the app's
    // own as much as the embedded files are, so the table's grants, the event subscription among them, hold for it.
    const bool own_page = is_app_page(command.page_url);
    if (!own_page) {
        reply(Error{"commands are answered for the app's own page only"});
        return;
    }
    // This comes before run_page_plugin, so the host's own commands need a grant in the table just
    // as the program's do.
    if (!permissions_.allows(command.name, manifest::Caller{label, own_page})) {
        reply(Error{command.name + " not allowed on window \"" + std::string(label) + "\""});
        return;
    }
    // The host's commands come first, so the program's handler never sees their names. True means
    // that the reply has been given; going on would answer the page twice.
    if (run_page_plugin(*this, label, command, reply)) return;
    // A handler returning false has not taken the command, and it falls through to the rejection
    // below.
    if (handlers_.on_command && handlers_.on_command(command, reply)) return;
    reply(Error{"unknown command " + command.name});
}

void HostBase::window_event(Window& window, WindowEvent& event) {
    // The event goes by reference so that the caller can read the handler's decision, such as
    // close_refused(), once this returns.
    if (handlers_.on_window_event) handlers_.on_window_event(window, event);
}

// --- The tray -----------------------------------------------------------------------------------------------

Status HostBase::build_tray(TrayIconSpec params) {
    if (!on_ui_thread()) return Status::failed("the tray is built on the UI thread");
    if (find_tray(params.id)) return Status::failed("a tray icon \"" + params.id + "\" exists already");
    // Copied first, because params is moved into make_tray and the id is still needed as the
    // registry key.
    const std::string id = params.id;
    auto tray = make_tray(std::move(params));
    if (!tray) return tray.error();
    const std::lock_guard lock(mutex_);
    trays_.emplace(id, std::move(*tray));
    return {};
}

std::shared_ptr<TrayIcon> HostBase::find_tray(std::string_view id) {
    const std::lock_guard lock(mutex_);
    const auto found = trays_.find(id);
    return found == trays_.end() ? nullptr : found->second;
}

// --- Second launches, app links and the end ------------------------------------------------------------------

Status HostBase::register_url_scheme(std::string_view scheme) {
    auto registered = register_scheme_handler(scheme);
    if (!registered) {
        diagnostic("ambrel-desktop: links of " + std::string(scheme) +
                   " not registered: " + registered.error().message);
    }
    // The links still reach this program when it runs; only the desktop's part failed.
    schemes_.emplace_back(scheme);
    return registered;
}

Result<std::vector<std::string>> HostBase::current_links() {
    std::vector<std::string> links;
    // Matches the arguments against the schemes registered so far, so register_url_scheme has to
    // come first. The list holds one link or none, and an empty list is a success. Nothing is
    // consumed: a second call looks again.
    if (auto link = launch_link(arguments(), schemes_)) links.push_back(std::move(*link));
    return links;
}

void HostBase::on_links_opened(std::function<void(std::vector<std::string>)> listener) {
    links_listener_ = std::move(listener);
}

void HostBase::second_launch(std::vector<std::string> arguments, std::string working_dir) {
    // The link first: the page hears "links" before whatever the program's handler then does (an opening).
    if (auto link = launch_link(arguments, schemes_)) links_opened({std::move(*link)});
    // The handler gets the arguments whether or not they carried a link.
    if (handlers_.on_second_instance) handlers_.on_second_instance(arguments, std::move(working_dir));
}

void HostBase::links_opened(std::vector<std::string> links) {
    // Links that arrive before on_links_opened has set a listener are not queued.
    if (links_listener_) links_listener_(std::move(links));
}

void HostBase::quit_request() {
    // With a handler set, nothing here ends the loop; ending it is left to the handler.
    if (handlers_.on_quit_request) {
        handlers_.on_quit_request();
    } else {
        exit(0);
    }
}

}  // namespace ambrel::host
