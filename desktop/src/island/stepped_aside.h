// Whether the island has stepped aside for a busy, full-screen or presentation state of the system.
#pragma once

#include <atomic>

namespace ambrel::island {

// Written only by the island watcher; exchanged and read with sequentially consistent atomics.
struct SteppedAside {
    std::atomic<bool> value{false};
};

}  // namespace ambrel::island
