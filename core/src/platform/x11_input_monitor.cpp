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

void forget(X11InputMonitor::Connection& connection) {
    const std::lock_guard lock(connections_mutex);
    connections.erase(connection.display);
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
        forget(*connection);
        if (!connection->lost) XCloseDisplay(connection->display);
        return nullptr;
    }
    return connection;
}

}  // namespace

X11InputMonitor::X11InputMonitor(std::string display_name) : display_name_(std::move(display_name)) {}

X11InputMonitor::~X11InputMonitor() {
    if (!connection_) return;
    forget(*connection_);
    XFree(connection_->info);
    // A broken connection is left as it is: closing it would only raise the I/O error again.
    if (!connection_->lost) XCloseDisplay(connection_->display);
}

std::optional<std::chrono::milliseconds> X11InputMonitor::time_since_last_input() {
    const std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        connection_ = connect(display_name_);
    }
    if (!connection_ || connection_->lost) return std::nullopt;
    const Status ok = XScreenSaverQueryInfo(connection_->display, DefaultRootWindow(connection_->display),
                                            connection_->info);
    if (ok == 0 || connection_->lost) return std::nullopt;
    return std::chrono::milliseconds(connection_->info->idle);
}

}  // namespace ambrel::platform
