// Threads started through the platform layer: their name and stack, the join, a failing body and a refused start.
#include "platform/thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ambrel::platform {
namespace {

// Starts real threads and checks what each sees of itself, how its handle joins and moves, and
// what a refused start leaves behind. The bodies write through references to locals of the test,
// so a join has to come before those locals are read or go out of scope.
struct SeenByTheThread {
    std::string name;
    std::size_t stack_bytes = 0;
};

SeenByTheThread run_and_look(std::string name, std::size_t stack_bytes) {
    SeenByTheThread seen;
    Thread thread = start_thread(std::move(name), stack_bytes, [&seen] {
        // Linux limits a thread name to 16 bytes with its terminating null, so no name is cut by
        // this buffer.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen.name = name;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &seen.stack_bytes);
            pthread_attr_destroy(&attributes);
        }
    });
    // Without this join the return would race with the body, which still writes to `seen`.
    thread.join();
    return seen;
}

TEST(StartThread, RunsTheBodyUnderItsNameWithItsStack) {
    struct Case {
        std::string name;
        std::size_t stack_bytes;
        std::string seen_name;
    };
    // The second name has 26 characters and is expected cut to its first 15. A new Linux thread
    // inherits its creator's name, so the empty case shows that an empty name is set too.
    for (const Case& c : {Case{"ambrel-tracker", 2u << 20, "ambrel-tracker"},
                          Case{"a-name-longer-than-fifteen", 256u << 10, "a-name-longer-t"}, Case{"", 8u << 20, ""}}) {
        const SeenByTheThread seen = run_and_look(c.name, c.stack_bytes);
        EXPECT_EQ(seen.name, c.seen_name) << c.name;
        EXPECT_EQ(seen.stack_bytes, c.stack_bytes) << c.name;
    }
}

TEST(StartThread, AFailingBodyEndsItsThreadOnlyAndTheHandleJoinsOnItsWay) {
    std::atomic<bool> after_failure{false};
    {
        // An exception that leaves a thread uncaught ends the whole process, so reaching the line
        // after the join is itself part of the check.
        Thread failing = start_thread("failing", 1u << 20, [] { throw std::runtime_error("the body failed"); });
        failing.join();
        EXPECT_FALSE(failing.joinable());
        failing.join();  // a second join does nothing

        Thread last = start_thread("last", 1u << 20, [&] { after_failure = true; });
        Thread moved = std::move(last);
        EXPECT_FALSE(last.joinable());
        EXPECT_TRUE(moved.joinable());
    }  // `moved` joins here
    EXPECT_TRUE(after_failure);
}

TEST(StartThread, ARefusedStackSizeIsAnErrorAndNothingRuns) {
    std::atomic<bool> ran{false};
    try {
        start_thread("tiny", 1, [&] { ran = true; });
        FAIL() << "a one-byte stack was accepted";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::invalid_argument);
    }
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ambrel::platform
