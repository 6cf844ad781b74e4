// The tests' way to any starting state of the one window, the unwritten one included: written outright, past the
// moves that the shell makes.
#pragma once

#include <cstdint>
#include <mutex>

#include "shell/app.h"

namespace ambrel {

struct WindowStatePeer {
    static void put(WindowState& state, std::uint8_t where) {
        const std::lock_guard lock(state.mutex_);
        state.where_ = where;
    }
    static std::uint8_t raw(const WindowState& state) {
        const std::lock_guard lock(state.mutex_);
        return state.where_;
    }
};

inline void set_where(const App& app, std::uint8_t where) { WindowStatePeer::put(app.window_state(), where); }
// Where as stored: 255 until the first move.
inline std::uint8_t raw_where(const App& app) { return WindowStatePeer::raw(app.window_state()); }

}  // namespace ambrel
