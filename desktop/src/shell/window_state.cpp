// The one window's moves between hidden, the island and the messenger window.
#include "shell/window_state.h"

namespace ambrel {

namespace {

// The unwritten 255 reads as hidden, so the first move from hidden succeeds.
std::uint8_t read(std::uint8_t where) { return where == kWhereUnwritten ? kWhereHidden : where; }

}  // namespace

std::uint8_t WindowState::where() const {
    const std::lock_guard lock(mutex_);
    return read(where_);
}

bool WindowState::move(std::uint8_t from, std::uint8_t to) {
    const std::lock_guard lock(mutex_);
    // Check and write share one lock, so of two threads moving from the same state one gets true.
    if (read(where_) != from) return false;
    where_ = to;
    return true;
}

bool WindowState::show_island() { return !stepped_aside() && move(kWhereHidden, kWhereIsland); }

bool WindowState::hide_island() { return move(kWhereIsland, kWhereHidden); }

bool WindowState::bring_island_back() { return move(kWhereHidden, kWhereIsland); }

std::optional<std::uint64_t> WindowState::show_messenger() {
    {
        const std::lock_guard lock(mutex_);
        // A repeated call leaves the front flag and the generation as they are.
        if (read(where_) == kWhereMessenger) return std::nullopt;
        where_ = kWhereMessenger;
    }
    messenger_.front.store(false);
    // fetch_add returns the old count: the first showing turns 0 into 1 and returns 1.
    return messenger_.generation.fetch_add(1) + 1;
}

bool WindowState::hide_messenger() { return move(kWhereMessenger, kWhereHidden); }

}  // namespace ambrel
