// The messenger window's shared state: the remembered placement, the generation of showings and the front flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "messenger/place.h"

namespace ambrel::messenger {

struct Messenger {
    // Guards `place` only; never held while a window query waits.
    std::mutex mutex;
    std::optional<Place> place;
    // Raised by one each time a hidden or island window becomes the messenger window.
    std::atomic<std::uint64_t> generation{0};
    // Whether the shown messenger window is in front of other programs; keeps its last value when hidden.
    std::atomic<bool> front{false};
};

}  // namespace ambrel::messenger
