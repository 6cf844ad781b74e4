// Tests of the tracker's handle with its real thread: start and stop rules, the published snapshot, a failing
// thread, and one run end to end on a real folder with the inotify watcher.
#include "tracker.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_file_watcher.h"
#include "platform/fake_input_monitor.h"
#include "platform/temp_folder.h"
#include "transcript_lines.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using namespace testing_lines;

// The snapshots the callback received, and what it saw of its thread.
class SnapshotLog {
public:
    // The returned function runs on the tracker's thread and keeps a pointer to this log, so the
    // log must outlive the tracker.
    SnapshotCallback callback(std::function<void()> also = {}) {
        return [this, also](const ActivitySnapshot& snapshot) {
            {
                const std::lock_guard lock(mutex_);
                snapshots_.push_back(snapshot);
                // Linux limits thread names to 16 bytes with the closing null; "ambrel-tracker"
                // needs 15.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                thread_name_ = name;
                pthread_attr_t attributes;
                // Reads the attributes of the running thread. They are destroyed only if the call
                // filled them; otherwise the size keeps its earlier value.
                if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                    pthread_attr_getstacksize(&attributes, &stack_size_);
                    pthread_attr_destroy(&attributes);
                }
            }
            changed_.notify_all();
            // Runs last and outside the lock, so if it throws, the snapshot is already recorded
            // and the waiters are notified.
            if (also) also();
        };
    }

    // The first snapshot received that satisfies `wanted`, waiting up to `timeout` for it.
    std::optional<ActivitySnapshot> wait_for(const std::function<bool(const ActivitySnapshot&)>& wanted,
                                             std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        std::optional<ActivitySnapshot> found;
        // The condition is tested before the first wait and again after each wake-up, over the
        // whole log, so a snapshot that came earlier also satisfies it. `wanted` runs with the
        // mutex held and must not call back into this log.
        changed_.wait_for(lock, timeout, [&] {
            for (const auto& snapshot : snapshots_) {
                if (wanted(snapshot)) found = snapshot;
            }
            return found.has_value();
        });
        return found;
    }
    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        // Counts from the log's creation, not from the latest start: after a restart a test waits
        // for 2, not 1. False means the time ran out.
        return changed_.wait_for(lock, timeout, [&] { return snapshots_.size() >= count; });
    }
    std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return snapshots_.size();
    }
    std::string thread_name() const {
        const std::lock_guard lock(mutex_);
        return thread_name_;
    }
    std::size_t stack_size() const {
        const std::lock_guard lock(mutex_);
        return stack_size_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ActivitySnapshot> snapshots_;
    std::string thread_name_;
    std::size_t stack_size_ = 0;
};

// Polls for states that send no notification, such as the hub's count of live watchers. The
// condition is tested before the deadline, so it gets at least one try even with a zero timeout.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class TrackerTest : public testing::Test {
protected:
    // The services share the fixture's own fakes, so a test can change files or read counters
    // while the tracker uses them.
    platform::Services fakes() { return {files, hub.factory(), clock, clock, input}; }
    std::shared_ptr<Tracker> make(SnapshotCallback callback) {
        return tracker_new(TrackerOptions{.home = "/h"}, std::move(callback), fakes());
    }

    SnapshotLog log;  // outlives the trackers, whose callbacks point at it
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    std::shared_ptr<platform::FakeFileSystem> files = std::make_shared<platform::FakeFileSystem>(clock.get());
    std::shared_ptr<platform::FakeInputMonitor> input = std::make_shared<platform::FakeInputMonitor>();
    platform::FakeWatcherHub hub;
};

TEST_F(TrackerTest, FirstSnapshotComesWithoutAnyChangeOnItsOwnThread) {
    auto tracker = make(log.callback());
    // Before the first start there is no snapshot at all, which differs from the default one
    // published when there is nothing to read.
    EXPECT_FALSE(tracker_snapshot(*tracker));
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(1));
    EXPECT_EQ(tracker_snapshot(*tracker), ActivitySnapshot{});
    EXPECT_EQ(log.thread_name(), "ambrel-tracker");
    EXPECT_EQ(log.stack_size(), 2u * 1024 * 1024);
}

TEST_F(TrackerTest, SecondStartStartsNoSecondThreadAndSecondStopReturns) {
    auto tracker = make(log.callback());
    tracker_stop(*tracker);  // before any start
    tracker_start(*tracker);
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(1));
    // Each run of the thread creates one watcher, so a count of 1 shows that the second start did
    // nothing.
    EXPECT_EQ(hub.created(), 1u);
    tracker_stop(*tracker);
    tracker_stop(*tracker);
    // Checked without waiting, so stop must not return before the thread has let go of its
    // watcher.
    EXPECT_EQ(hub.alive(), 0u);
}

TEST_F(TrackerTest, StopReturnsWithinTheCycleWait) {
    auto tracker = make(log.callback());
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(1));
    std::this_thread::sleep_for(300ms);  // the thread waits for news
    // The loop's wait runs in real time, so the steady clock measures it and not the fake one.
    const auto started = std::chrono::steady_clock::now();
    tracker_stop(*tracker);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

TEST_F(TrackerTest, SnapshotOutlivesTheStopAndARestartPublishesAgain) {
    files->write_file("/h/.claude/projects/p/s.jsonl", claude_output(clock->now_ms(), "m1", 90));
    auto tracker = make(log.callback());
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(1));
    tracker_stop(*tracker);
    ASSERT_TRUE(tracker_snapshot(*tracker));
    EXPECT_EQ(tracker_snapshot(*tracker)->counted_tokens, 90u);

    tracker_start(*tracker);  // a fresh engine reads the same file again and publishes at once
    // The first run's snapshot is still in the log, so the restarted one is the second.
    ASSERT_TRUE(log.wait_for_count(2));
    EXPECT_EQ(hub.created(), 2u);
    // Still 90 and not 180: the new run does not add to the count of the old one.
    EXPECT_EQ(tracker_snapshot(*tracker)->counted_tokens, 90u);
}

TEST_F(TrackerTest, FailureOnTheThreadEndsThatThreadOnly) {
    // Throws on each snapshot, but only after the log has recorded it, so the counts below still
    // grow.
    auto tracker = make(log.callback([] { throw std::runtime_error("callback failed"); }));
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(1));
    // The log is notified before the exception has unwound the thread, so the watcher may live a
    // moment longer and has to be polled for.
    ASSERT_TRUE(eventually([&] { return hub.alive() == 0; }));  // the thread ended and dropped its watcher
    // The snapshot is available although the callback for it failed.
    EXPECT_TRUE(tracker_snapshot(*tracker));

    tracker_start(*tracker);  // the dead thread is still registered
    EXPECT_EQ(hub.created(), 1u);
    // Stopping clears the ended thread, and only then does a start create a new one.
    tracker_stop(*tracker);
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(2));
    EXPECT_EQ(hub.created(), 2u);
}

TEST_F(TrackerTest, ReleasingTheLastReferenceStopsTheThread) {
    auto tracker = make(log.callback());
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for_count(1));
    // Nothing waits between this and the check, so destroying the tracker has to wait for its
    // thread to end.
    tracker.reset();
    EXPECT_EQ(hub.alive(), 0u);
}

// The end-to-end test runs on the real clock, so its transcript lines need real times to count as
// recent.
std::int64_t wall_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void append(const std::filesystem::path& file, const std::string& text) {
    // Creates the file if it is missing. Leaving the function closes the stream, which flushes the
    // text, so the write has reached the file when the call returns.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text;
}

TEST(TrackerEndToEnd, AppendedLineReachesTheSnapshotThroughTheWatcher) {
    platform::testing::TempFolder home;
    const auto project = home.path() / ".claude" / "projects" / "p";
    std::filesystem::create_directories(project);
    append(project / "s.jsonl", claude_output(wall_now_ms(), "m1", 100));

    SnapshotLog log;
    // No services are passed, so this tracker runs on the real platform ones. The log is declared
    // first and thus outlives it.
    auto tracker = tracker_new(TrackerOptions{.home = home.path()}, log.callback());
    tracker_start(*tracker);
    ASSERT_TRUE(log.wait_for([](const ActivitySnapshot& s) { return s.counted_tokens == 100; }));

    // Rescans are two minutes apart, so only the watcher can bring these in time.
    append(project / "s.jsonl", claude_output(wall_now_ms(), "m2", 250, "claude-next"));
    // A new message id adds to the count: 100 + 250 = 350. The last line below brings it to 350 +
    // 50 = 400.
    const auto appended = log.wait_for([](const ActivitySnapshot& s) { return s.counted_tokens == 350; });
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->model, "claude-next");
    EXPECT_EQ(appended->state, kBurning);

    // A project folder made after the start is put under watch as it appears.
    const auto later = home.path() / ".claude" / "projects" / "later";
    std::filesystem::create_directories(later);
    // The line may be written before the new folder is under watch, and it must be picked up
    // either way.
    append(later / "t.jsonl", claude_output(wall_now_ms(), "m3", 50));
    EXPECT_TRUE(log.wait_for([](const ActivitySnapshot& s) { return s.counted_tokens == 400; }));
    tracker_stop(*tracker);
}

}  // namespace
}  // namespace ambrel
