// The threads the tracker starts: named, with a stack size of their own, and never ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ambrel::platform {

// A started thread, joined at the latest when the handle goes. Move-only; join from any thread but its own.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Waits until the thread has ended; does nothing when it was joined already or never started.
    void join();
    bool joinable() const { return started_; }

private:
    friend Thread start_thread(std::string name, std::size_t stack_bytes, std::function<void()> body);

    std::uintptr_t handle_ = 0;  // a pthread_t
    bool started_ = false;
};

// Starts `body` on a new thread named `name` (cut to the system's 15 bytes) with a stack of `stack_bytes`.
// Anything the body throws is caught at the thread's top and ends that thread only. Throws std::system_error
// when the system cannot create the thread (the stack size refused, no resources). Any thread.
Thread start_thread(std::string name, std::size_t stack_bytes, std::function<void()> body);

}  // namespace ambrel::platform
