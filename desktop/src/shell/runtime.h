// The shell's own threads: the island watcher, the away sampler, the update loop and checks, and the front
// watcher of each showing. Each starts here; at quit `stop` ends them all and waits for each.
#pragma once

#include <functional>
#include <string>

#include "host/host.h"

namespace ambrel {

class Runtime {
public:
    explicit Runtime(host::Host& host) : host_(host) {}

    // Any thread. Starts one of the shell's threads (`name` empty for an unnamed one); fails when the system
    // cannot make it.
    host::Status start(std::string name, std::function<void()> body);
    // UI thread. Ends every thread started here, each at its next sleep or at once when asleep, and waits
    // for them (a few seconds at most for one held outside a sleep).
    void stop();

private:
    host::Host& host_;
};

}  // namespace ambrel
