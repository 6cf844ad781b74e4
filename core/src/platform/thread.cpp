// Threads on pthreads (on Windows those of mingw-w64) with an explicit stack size and a name.
#include "platform/thread.h"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace ambrel::platform {
namespace {

// Linux keeps at most 15 bytes of a thread's name; Windows takes the same.
constexpr std::size_t kNameBytes = 15;

// Carries the name and body through the single void pointer that pthread_create passes on;
// start_thread allocates it and run frees it.
struct Start {
    std::string name;
    std::function<void()> body;
};

void* run(void* raw_start) {
    const std::unique_ptr<Start> start(static_cast<Start*>(raw_start));
    pthread_setname_np(pthread_self(), start->name.c_str());
    try {
        start->body();
    } catch (...) {
    }
    return nullptr;
}

}  // namespace

static_assert(std::is_integral_v<pthread_t> && sizeof(pthread_t) <= sizeof(std::uintptr_t),
              "the handle holds a pthread_t as it is");

Thread::Thread(Thread&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), started_(std::exchange(other.started_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Waits for the thread held so far, since overwriting its handle would leave it neither
        // joined nor detached.
        join();
        handle_ = std::exchange(other.handle_, 0);
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
    if (!started_) return;
    // Cleared first, so a later call or the destructor returns at once; joining a pthread twice is
    // undefined.
    started_ = false;
    pthread_join(handle_, nullptr);
}

Thread start_thread(std::string name, std::size_t stack_bytes, std::function<void()> body) {
    // pthread_setname_np refuses a longer name outright, so a 20-byte name keeps its first 15
    // bytes instead of being lost.
    if (name.size() > kNameBytes) name.resize(kNameBytes);
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});

    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "start thread");
    error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t handle{};
    // A refused stack size skips creation but still reaches the destroy below. On failure `start`
    // frees the block as the throw unwinds; on success run may already have freed it, so nothing
    // below reads it.
    if (error == 0) error = pthread_create(&handle, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "start thread");
    start.release();  // the thread owns it now

    Thread thread;
    thread.handle_ = handle;
    thread.started_ = true;
    return thread;
}

}  // namespace ambrel::platform
