// The time since the last input on Linux, from the X11 screen-saver extension. Xlib ends the process when a
// connection breaks unless both its I/O error handler and the connection's exit handler return; the exit
// handler belongs to our connection alone, the I/O error handler is global, so ours hands every other
// connection's failure on to the handler it replaced.
#include "platform/x11_input_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>
#include <map>
#include <mutex>

namespace ambrel::platform {

struct X11InputMonitor::Connection {
    Display* display = nullptr;
    XScreenSaverInfo* info = nullptr;
    std::atomic<bool> lost{false};
};

namespace {

std::mutex connections_mutex;
std::map<Display*, X11InputMonitor::Connection*> connections;  // ours, guarded by connections_mutex
XIOErrorHandler previous_io_error_handler = nullptr;

int on_io_error(Display* display) {
    {
        const std::lock_guard lock(connections_mutex);
        if (const auto ours = connections.find(display); ours != connections.end()) {
            ours->second->lost = true;
            return 0;
        }
    }
    return previous_io_error_handler != nullptr ? previous_io_error_handler(display) : 0;
}

void on_io_error_exit(Display*, void* connection) {
    static_cast<X11InputMonitor::Connection*>(connection)->lost = true;
}

void install_io_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] { previous_io_error_handler = XSetIOErrorHandler(on_io_error); });
}

// Closes the connection, also a broken one (Xlib reports a connection's I/O error once, and the socket goes with
// it). It stays registered while it closes, so a failure found on the way is ours, not the process's end.
void close_connection(X11InputMonitor::Connection& connection) {
    XFree(connection.info);
    XCloseDisplay(connection.display);
    const std::lock_guard lock(connections_mutex);
    // Another monitor may meanwhile have been given the same address for its new connection.
    if (const auto ours = connections.find(connection.display);
        ours != connections.end() && ours->second == &connection) {
        connections.erase(ours);
    }
}

std::unique_ptr<X11InputMonitor::Connection> connect(const std::string& display_name) {
    install_io_error_handler();
    auto connection = std::make_unique<X11InputMonitor::Connection>();
    connection->display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (connection->display == nullptr) return nullptr;
    {
        const std::lock_guard lock(connections_mutex);
        connections[connection->display] = connection.get();
    }
    XSetIOErrorExitHandler(connection->display, on_io_error_exit, connection.get());

    int event_base = 0;
    int error_base = 0;
    if (XScreenSaverQueryExtension(connection->display, &event_base, &error_base)) {
        connection->info = XScreenSaverAllocInfo();
    }
    if (connection->info == nullptr || connection->lost) {
        close_connection(*connection);
        return nullptr;
    }
    return connection;
}

}  // namespace

X11InputMonitor::X11InputMonitor(std::string display_name, std::chrono::milliseconds retry_interval)
    : display_name_(std::move(display_name)), retry_interval_(retry_interval) {}

X11InputMonitor::~X11InputMonitor() { drop_connection(); }

void X11InputMonitor::drop_connection() {
    if (!connection_) return;
    close_connection(*connection_);
    connection_.reset();
}

std::optional<std::chrono::milliseconds> X11InputMonitor::time_since_last_input() {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (connection_ && connection_->lost) {
        drop_connection();
        last_try_ = now;
    }
    if (!connection_) {
        if (last_try_ && now - *last_try_ < retry_interval_) return std::nullopt;
        last_try_ = now;
        connection_ = connect(display_name_);
        if (!connection_) return std::nullopt;
    }
    const Status ok =
        XScreenSaverQueryInfo(connection_->display, DefaultRootWindow(connection_->display), connection_->info);
    if (ok == 0 || connection_->lost) {
        drop_connection();
        last_try_ = now;
        return std::nullopt;
    }
    return std::chrono::milliseconds(connection_->info->idle);
}

}  // namespace ambrel::platform
