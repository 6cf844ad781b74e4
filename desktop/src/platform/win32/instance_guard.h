// The single-instance guard on Windows: a named mutex of the user's session says whether the program runs, and a
// named pipe takes the arguments that later launches hand over.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/launch.h"
#include "host/result.h"
#include "platform/win32_handle.h"

namespace ambrel::platform::win32_host {

// A later launch's arguments and working folder, as UTF-8.
using host::Launch;

class InstanceGuard {
public:
    enum class Role { first, later };

    // Takes the mutex named for `app_id` in this session (role `first`), or, when it is taken, hands `launch`
    // to the instance that holds it (role `later`), waiting a few seconds for its pipe. Fails when neither works.
    static host::Result<std::pair<Role, std::unique_ptr<InstanceGuard>>> acquire(std::wstring_view app_id,
                                                                                 const Launch& launch);

    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Starts a thread that takes later launches and calls `on_launch` on it for each, in order; a message that
    // is too long or malformed is dropped without a call. First role only.
    void serve(std::function<void(Launch)> on_launch);

    // Stops serving and gives up the mutex and the pipe, so that a program started next is the first instance.
    // Safe to call more than once.
    void release();

private:
    InstanceGuard(UniqueHandle mutex, UniqueHandle pipe, std::wstring pipe_name);
    void serve_loop(const std::function<void(Launch)>& on_launch);

    UniqueHandle mutex_;
    UniqueHandle pipe_;  // the first pipe instance, made with the mutex so no other program can claim the name
    std::wstring pipe_name_;
    UniqueHandle stop_;  // set to end the serving thread
    std::thread thread_;
};

// The message a later launch sends is the host's, the same on every system; here its texts must be UTF-8 too.
using host::encode_launch;
std::optional<Launch> decode_launch(std::string_view message);

}  // namespace ambrel::platform::win32_host
