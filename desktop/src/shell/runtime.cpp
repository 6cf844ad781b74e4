// Starting and stopping the shell's threads through the host, which makes them and their sleeps.
#include "shell/runtime.h"

#include <system_error>

namespace ambrel {

host::Status Runtime::start(std::string name, std::function<void()> body) {
    try {
        host_.spawn_thread(std::move(name), std::move(body));
        return {};
    } catch (const std::system_error& error) {
        return host::Status::failed(std::string("failed to spawn thread: ") + error.what());
    }
}

void Runtime::stop() { host_.stop_threads(); }

}  // namespace ambrel
