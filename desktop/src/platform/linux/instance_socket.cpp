// The guard's socket: connect or listen, peer credentials, and the launch message.
#include "platform/linux/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ambrel::platform::linux_host {

namespace {

host::Error system_error(const std::string& what) { return host::Error{what + ": " + std::strerror(errno)}; }

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the peer closes its end, within the size limit and two seconds.
std::optional<std::string> receive_all(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 2000) <= 0) return std::nullopt;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > host::kMaxLaunchMessage) return std::nullopt;
    }
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
}

}  // namespace

std::optional<std::filesystem::path> instance_socket_path(std::string_view app_id) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !std::filesystem::path(runtime).is_absolute()) return std::nullopt;
    return std::filesystem::path(runtime) / (std::string(app_id) + ".instance");
}

host::Result<std::pair<InstanceGuard::Role, std::unique_ptr<InstanceGuard>>> InstanceGuard::acquire(
    const std::filesystem::path& path, const Launch& launch) {
    struct stat folder {};
    if (stat(path.parent_path().c_str(), &folder) != 0) return system_error("no folder for the instance socket");
    if (folder.st_uid != getuid() || (folder.st_mode & 077) != 0) {
        return host::Error{"the folder of the instance socket is not private to this user"};
    }
    auto address = address_of(path);
    if (!address) return host::Error{"the instance socket's path is too long"};
    for (int attempt = 0; attempt < 3; ++attempt) {
        int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0) return system_error("cannot make a socket");
        if (connect(client, reinterpret_cast<sockaddr*>(&*address), sizeof *address) == 0) {
            bool handed = peer_is_this_user(client) && send_all(client, encode_launch(launch));
            close(client);
            if (!handed) return host::Error{"the running instance did not take the launch"};
            return std::pair{Role::later, std::unique_ptr<InstanceGuard>()};
        }
        const int connect_error = errno;
        close(client);
        if (connect_error != ECONNREFUSED && connect_error != ENOENT) {
            errno = connect_error;
            return system_error("cannot reach the running instance");
        }
        if (connect_error == ECONNREFUSED) unlink(path.c_str());  // left by an instance that ended without removing it
        int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0) return system_error("cannot make a socket");
        const mode_t old_mask = umask(077);
        const bool bound = bind(server, reinterpret_cast<sockaddr*>(&*address), sizeof *address) == 0;
        umask(old_mask);
        if (bound && listen(server, 8) == 0) {
            return std::pair{Role::first, std::unique_ptr<InstanceGuard>(new InstanceGuard(server, path))};
        }
        const int error = errno;
        close(server);
        if (error != EADDRINUSE) {
            errno = error;
            return system_error("cannot listen for later launches");
        }
        // Another first launch took the path in between: hand the launch to it.
    }
    return host::Error{"cannot settle which launch runs"};
}

InstanceGuard::~InstanceGuard() { release(); }

void InstanceGuard::serve(std::function<void(Launch)> on_launch) {
    if (fd_ < 0 || thread_.joinable()) return;
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this, on_launch = std::move(on_launch)] { accept_loop(on_launch); });
}

void InstanceGuard::accept_loop(const std::function<void(Launch)>& on_launch) {
    for (;;) {
        pollfd waiting[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waiting[1].revents) return;
        int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::optional<Launch> launch;
        if (peer_is_this_user(client)) {
            if (auto bytes = receive_all(client)) launch = decode_launch(*bytes);
        }
        close(client);
        if (launch) {
            try {
                on_launch(std::move(*launch));
            } catch (...) {
                // A failing handler loses this launch only.
            }
        }
    }
}

void InstanceGuard::release() {
    if (thread_.joinable()) {
        (void)!write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int& end : wake_) {
        if (end >= 0) close(end);
        end = -1;
    }
    if (fd_ >= 0) {
        close(fd_);
        unlink(path_.c_str());
        fd_ = -1;
    }
}

}  // namespace ambrel::platform::linux_host
