// The application handle: the host, the shell's threads and states, shared by every thread of the program.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "host/host.h"
#include "shell/runtime.h"
#include "shell/states.h"
#include "shell/window_state.h"

namespace ambrel {

// Every thread holds a copy of the handle (`AppHandle`) for as long as it runs. The states it holds guard
// themselves, so a const handle hands them out too.
class App {
public:
    explicit App(std::shared_ptr<host::Host> host) : host_(std::move(host)), runtime_(*host_) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    host::Host& host() const { return *host_; }
    // The shell's threads.
    Runtime& runtime() { return runtime_; }
    // The one window's states and their transitions.
    WindowState& window_state() const { return window_state_; }
    // The app links that wait for the page.
    Links& links() const { return links_; }
    // The chosen shell style, read from "messenger-style" by the start-up step.
    ShellStyle& style() const { return style_; }

    // The states that only some starts make (the tracker, a pending update) are registered by type.
    // Registers `state` as the one state of its type; false, keeping the first, when one is registered.
    // Any thread; holds the registry's lock for the insertion only.
    template <class T>
    bool manage(std::shared_ptr<T> state) {
        const std::lock_guard lock(mutex_);
        return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
    }

    // The state of type T; none while it is not registered (a normal outcome for every caller). Any thread;
    // holds the registry's lock for the lookup only.
    template <class T>
    std::shared_ptr<T> state() const {
        const std::lock_guard lock(mutex_);
        const auto found = states_.find(std::type_index(typeid(T)));
        return found == states_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

private:
    std::shared_ptr<host::Host> host_;
    Runtime runtime_;
    mutable WindowState window_state_;
    mutable Links links_;
    mutable ShellStyle style_;
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

using AppHandle = std::shared_ptr<App>;

// The window labelled "ambrel"; none before it is built. Any thread.
inline std::shared_ptr<host::Window> messenger_window(const App& app) { return app.host().find_window(kWindowLabel); }

}  // namespace ambrel
