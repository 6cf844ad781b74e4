// The single-instance guard on Linux: a Unix socket in the user's runtime folder that later launches hand
// their arguments to.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/launch.h"
#include "host/result.h"

namespace ambrel::platform::linux_host {

// "$XDG_RUNTIME_DIR/<app_id>.instance"; none when the variable is unset or not an absolute path.
std::optional<std::filesystem::path> instance_socket_path(std::string_view app_id);

using host::Launch;

class InstanceGuard {
public:
    enum class Role { first, later };

    // Connects to the running instance at `path` and hands it `launch` (role `later`); when none answers,
    // takes the path (a stale socket file is replaced) and listens (role `first`). Fails when the folder is
    // not the user's own and private, or the socket cannot be made.
    static host::Result<std::pair<Role, std::unique_ptr<InstanceGuard>>> acquire(const std::filesystem::path& path,
                                                                                 const Launch& launch);

    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Starts a thread that accepts later launches and calls `on_launch` on it for each, in order; peers of
    // another user and malformed messages are refused without a call. First role only.
    void serve(std::function<void(Launch)> on_launch);

    // Stops serving, closes the socket and removes its file, so that a program started next is the first
    // instance (a restart releases before it starts the new process). Safe to call more than once.
    void release();

private:
    InstanceGuard(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void accept_loop(const std::function<void(Launch)>& on_launch);

    int fd_;
    int wake_[2] = {-1, -1};
    std::filesystem::path path_;
    std::thread thread_;
};

// The message a later launch sends is the host's, the same on every system.
using host::decode_launch;
using host::encode_launch;

}  // namespace ambrel::platform::linux_host
