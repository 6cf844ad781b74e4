// The one window's states and their transitions: hidden, the island or the messenger window, the island's step
// aside, and the messenger window's place, showings and front flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ambrel {

// The label of the program's one window and of its web view.
inline constexpr const char* kWindowLabel = "ambrel";

inline constexpr std::uint8_t kWhereHidden = 0;
inline constexpr std::uint8_t kWhereMessenger = 1;
inline constexpr std::uint8_t kWhereIsland = 2;
inline constexpr std::uint8_t kWhereUnwritten = 255;

// The messenger window's placement in physical pixels. `x`, `y`: the outer frame's top-left corner; `width`,
// `height`: the inner (client) area.
struct Place {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool maximized = false;
    bool operator==(const Place&) const = default;
};

// The messenger window's state: the remembered placement, the generation of showings and the front flag.
struct Messenger {
    // Guards `place` only; never held while a window query waits.
    std::mutex mutex;
    std::optional<Place> place;
    // Whether the window has reported a move or resize since a showing set its place. Until then it may still
    // report the toolkit's provisional place, so the remembered placement (what was asked) stands.
    std::atomic<bool> place_taken{false};
    // Raised by one each time a hidden or island window becomes the messenger window.
    std::atomic<std::uint64_t> generation{0};
    // Whether the shown messenger window is in front of other programs; keeps its last value when hidden.
    std::atomic<bool> front{false};
};

// Where the one window shows and the moves between those states. Each move checks the state it starts from and
// says whether it was made; the window's own changes are the caller's. Moves come from the UI thread (the
// island watcher posts its own there), so a state read there holds until the caller's next move; reads come
// from any thread, each holding the lock for the copy.
class WindowState {
public:
    // kWhereHidden, kWhereMessenger or kWhereIsland; hidden until the first move.
    std::uint8_t where() const;
    bool messenger_shown() const { return where() == kWhereMessenger; }
    bool island_shown() const { return where() == kWhereIsland; }

    // Hidden to the island, unless the island stepped aside.
    bool show_island();
    // The island to hidden: the page's hiding, or a step aside.
    bool hide_island();
    // Hidden to the island when the system is no longer quiet, whatever the step-aside flag says by then.
    bool bring_island_back();
    // Hidden or the island to the messenger window: the front flag cleared, and the new showing's generation;
    // none when the messenger window was shown already.
    std::optional<std::uint64_t> show_messenger();
    // The messenger window to hidden.
    bool hide_messenger();

    // Whether the island stepped aside for a busy, full-screen or presentation state of the system. Any thread.
    bool stepped_aside() const { return stepped_aside_.load(); }
    // The island watcher's finding that the system is `quiet` or not; true when that changed the flag. Any
    // thread; one atomic exchange.
    bool step_aside(bool quiet) { return stepped_aside_.exchange(quiet) != quiet; }

    // The messenger window's place, showings and front flag. Any thread.
    Messenger& messenger() { return messenger_; }

private:
    // Sets `where_` to `to` when it reads as `from`.
    bool move(std::uint8_t from, std::uint8_t to);

    // Lets the tests start from any state, the unwritten one included.
    friend struct WindowStatePeer;

    mutable std::mutex mutex_;
    std::uint8_t where_ = kWhereUnwritten;
    std::atomic<bool> stepped_aside_{false};
    Messenger messenger_;
};

}  // namespace ambrel
