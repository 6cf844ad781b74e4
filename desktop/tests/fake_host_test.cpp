// The fake host's own promises that the shell's tests rely on: threads, fake time and the UI queue.
#include "host/fake_host.h"

#include "host/fake_updater.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>

namespace ambrel::host {
namespace {

// gtest fails a test when a failure is recorded inside it, so the expected one has to be caught by
// the macro. It passes only if the call records exactly one non-fatal failure whose message
// contains the given text.
TEST(FakeHost, SleepingOnTheUiThreadFailsTheTest) {
    FakeHost host;
    EXPECT_NONFATAL_FAILURE(host.sleep_for(std::chrono::milliseconds(1)), "UI thread was put to sleep");
}

TEST(FakeHost, ThreadsSleepOnTheFakeTimeAndEndAtShutdown) {
    FakeHost host;
    // Atomic because the spawned thread adds to it while the test's thread reads it.
    std::atomic<int> passes{0};
    host.spawn_thread("", [&] {
        for (;;) {
            host.sleep_for(std::chrono::milliseconds(150));
            ++passes;
        }
    });
    // The thread has to be inside its first sleep before the time moves, or that sleep would be
    // counted from a later moment and the 149 and 1 ms steps below would not meet its end.
    host.settle();
    EXPECT_EQ(passes, 0);
    host.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(passes, 0);
    host.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(passes, 1);
    // The sleep begun at 150 ms is due at 300, but the time goes straight to 450. The thread wakes
    // once and starts its next sleep from there, so passes is 2 and not 3.
    host.advance(std::chrono::milliseconds(300));  // one wake-up per sleep, however far the time moves
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(host.live_threads(), 1);
    // The thread's loop has no exit of its own, so shutdown has to end it from within its sleep.
    host.shutdown();
    EXPECT_EQ(host.live_threads(), 0);
    // A thread spawned without a name is recorded as thread-1. Each entry pairs the operation with
    // the thread that asked for it.
    EXPECT_EQ(host.ops().front(), (FakeOp{"spawn_thread thread-1", "ui"}));
    EXPECT_EQ(host.ops().back(), (FakeOp{"sleep 150ms", "thread-1"}));
}

TEST(FakeHost, ChangesFromAnotherThreadWaitInTheUiQueue) {
    FakeHost host;
    const auto window = host.add_window("ambrel");
    host.spawn_thread("watcher", [&] {
        (void)window->show();
        // Keeps the thread alive but idle: the fake time does not move in this test.
        host.sleep_for(std::chrono::hours(1));
    });
    host.settle();
    // The call has been made by now, yet the window's state changes only when the UI queue is run.
    EXPECT_FALSE(window->state().visible);
    EXPECT_EQ(host.run_posted(), 1);
    EXPECT_TRUE(window->state().visible);
    // The operation is recorded when it is called, under the caller's name, and not when the queue
    // carries it out. Entry 0 is the spawn.
    EXPECT_EQ(host.ops()[1], (FakeOp{"ambrel.show", "watcher"}));
}

TEST(FakeHost, RefusesEventNamesTheHostCannotCarry) {
    FakeHost host;
    (void)host.add_window("ambrel");
    EXPECT_TRUE(host.emit("ambrel", "kestrune://front_2-a", "true").ok());
    EXPECT_FALSE(host.emit("ambrel", "kestrune://fr ont", "true").ok());
    EXPECT_FALSE(host.emit("ambrel", "", "null").ok());
    // A refused name leaves no event behind, so only the first emit counts.
    EXPECT_EQ(host.events().size(), 1u);
}

TEST(FakeUpdater, AnswersWhatWasScriptedAndFailsACheckOnTheUiThread) {
    FakeHost host;
    const auto updater = std::make_shared<FakeUpdater>(host);
    host.set_updater(updater);
    updater->set_check(std::optional<Update>(Update{"2.0.0", "https://updates.invalid/a", "sig"}));
    host.spawn_thread("updates", [&] {
        // The answer has two layers: the outer one says whether the check worked, the inner one
        // whether there is an update. Both must hold before it is unwrapped twice.
        const auto found = host.updater()->check();
        if (found && *found) (void)host.updater()->download(**found);
        host.sleep_for(std::chrono::hours(1));
    });
    host.settle();
    EXPECT_EQ(host.op_texts("updater."), (std::vector<std::string>{"updater.check", "updater.download 2.0.0"}));
    EXPECT_NONFATAL_FAILURE((void)updater->check(), "update check on the UI thread");
}

}  // namespace
}  // namespace ambrel::host
