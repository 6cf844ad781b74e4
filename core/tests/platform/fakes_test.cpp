// What the fakes do beyond the contract that file_system_test.cpp checks: injected failures, time stamps and
// the watcher hub's control of its watchers.
#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_file_watcher.h"

namespace ambrel::platform {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// The wall clock and the monotonic clock are separate values. advance() moves both, while
// set_wall_ms() moves only the first, so durations measured with now() survive a wall-clock step.
TEST(FakeClock, AdvancesBothClocksAndReadsAWallTimeBefore1970AsZero) {
    FakeClock clock(1'000);
    const auto start = clock.now();
    clock.advance(1500ms);
    EXPECT_EQ(clock.now_ms(), 2'500);
    EXPECT_EQ(clock.now() - start, 1500ms);

    clock.set_wall_ms(-5'000);
    EXPECT_EQ(clock.now_ms(), 0);
    EXPECT_EQ(clock.now() - start, 1500ms);  // a wall-clock step leaves the monotonic clock alone
}

TEST(FakeFileSystem, StampsModificationsWithItsClock) {
    FakeClock clock(1'700'000'000'000);
    // The file system gets the clock's address, so the clock is declared first and outlives it.
    FakeFileSystem files(&clock);
    files.write_file("/t/a.jsonl", "a");
    // Advancing between write and append tells the two stamps apart: the append has to replace the
    // time of creation.
    clock.advance(60s);
    files.append_file("/t/a.jsonl", "b");
    EXPECT_EQ(files.metadata("/t/a.jsonl")->modified_ms, 1'700'000'060'000);
    clock.advance(60s);
    ASSERT_TRUE(files.write_file_atomically("/t/k.json", "{}"));
    EXPECT_EQ(files.metadata("/t/k.json")->modified_ms, 1'700'000'120'000);
}

TEST(FakeFileSystem, ReadsStopWhereAReadErrorIsInjected) {
    FakeFileSystem files;
    files.write_file("/t/a.jsonl", "0123456789");
    const auto file = files.open_for_reading("/t/a.jsonl");
    // The error is set after the file was opened, so it has to reach handles that already exist.
    files.fail_reads_from("/t/a.jsonl", 6);
    std::string buffer(8, '-');
    // Eight bytes from position 2 would reach the end at 10, but the error at 6 cuts the read to
    // the four bytes 2 to 5. A read that starts at the error returns 0, just as at the end of a
    // file.
    EXPECT_EQ(buffer.substr(0, file->read_at(2, buffer)), "2345");
    EXPECT_EQ(file->read_at(6, buffer), 0u);
    // Reading the whole file gives nothing rather than the six good bytes, while the metadata
    // still shows the full size.
    EXPECT_FALSE(files.read_file("/t/a.jsonl"));
    EXPECT_EQ(files.metadata("/t/a.jsonl")->size, 10u);
}

// Marking an entry unreadable affects opening or listing that entry itself. Its parent still lists
// it and its metadata can still be queried.
TEST(FakeFileSystem, UnreadableEntriesAreSeenButNotOpened) {
    FakeFileSystem files;
    files.write_file("/t/sub/a.jsonl", "a");
    files.set_unreadable("/t/sub", true);
    files.write_file("/t/b.jsonl", "b");
    files.set_unreadable("/t/b.jsonl", true);

    EXPECT_EQ(files.list_folder("/t")->size(), 2u);
    EXPECT_FALSE(files.list_folder("/t/sub"));
    EXPECT_TRUE(files.metadata("/t/b.jsonl"));
    EXPECT_FALSE(files.open_for_reading("/t/b.jsonl"));
    EXPECT_FALSE(files.read_file("/t/b.jsonl"));
}

// Read-only applies to the folder that would have to change. Replacing k.json changes
// /data/tracker, and writing other/k.json first needs a new folder in /data, so each refusal tests
// a different folder.
TEST(FakeFileSystem, AReadOnlyFolderRefusesAtomicWritesAndKeepsItsFile) {
    FakeFileSystem files;
    ASSERT_TRUE(files.write_file_atomically("/data/tracker/k.json", "old"));
    files.set_read_only("/data/tracker", true);
    files.set_read_only("/data", true);

    EXPECT_FALSE(files.write_file_atomically("/data/tracker/k.json", "new"));
    EXPECT_FALSE(files.write_file_atomically("/data/other/k.json", "new"));  // no folder made in /data
    EXPECT_EQ(files.contents("/data/tracker/k.json"), "old");
    EXPECT_FALSE(files.metadata("/data/other"));
    // Refused writes are not counted, so the number stays at 1 until a write succeeds.
    EXPECT_EQ(files.atomic_writes("/data/tracker/k.json"), 1u);

    // /data stays read-only here, and the write succeeds all the same because the folder it needs
    // already exists.
    files.set_read_only("/data/tracker", false);
    EXPECT_TRUE(files.write_file_atomically("/data/tracker/k.json", "new"));
    EXPECT_EQ(files.atomic_writes("/data/tracker/k.json"), 2u);
}

// The open handle belongs to the file and not to its path, so it reads the byte appended under the
// new name. The target folder is not set up first; rename makes it.
TEST(FakeFileSystem, RenameMovesTheNodeSoAnOpenFileFollowsIt) {
    FakeFileSystem files;
    files.write_file("/codex/sessions/rollout-1.jsonl", "a");
    const auto file = files.open_for_reading("/codex/sessions/rollout-1.jsonl");
    files.rename("/codex/sessions/rollout-1.jsonl", "/codex/archived_sessions/rollout-1.jsonl");
    files.append_file("/codex/archived_sessions/rollout-1.jsonl", "b");

    EXPECT_FALSE(files.metadata("/codex/sessions/rollout-1.jsonl"));
    std::string buffer(4, '-');
    EXPECT_EQ(buffer.substr(0, file->read_at(0, buffer)), "ab");
}

// A wrong step in a test's setup throws instead of returning a failure, so it can't pass for
// behaviour under test. The three cases are appending to a missing file, writing below a file, and
// putting a link where an entry exists.
TEST(FakeFileSystem, SetupMistakesThrow) {
    FakeFileSystem files;
    files.write_file("/t/a", "a");
    EXPECT_THROW(files.append_file("/t/missing", "x"), std::logic_error);
    EXPECT_THROW(files.write_file("/t/a/b", "x"), std::logic_error);
    EXPECT_THROW(files.add_symlink("/t/a", "/elsewhere"), std::logic_error);
}

TEST(FakeWatcherHub, ControlsCreationWatchesAndDelivery) {
    FakeWatcherHub hub;
    std::vector<WatchNotification> received;
    const WatchHandler handler = [&](const WatchNotification& n) { received.push_back(n); };

    hub.set_creation_fails(true);
    // A failed creation yields an empty pointer and is not counted, which is why created() is
    // still 1 at the end.
    EXPECT_FALSE(hub.factory()(handler));
    hub.set_creation_fails(false);

    auto watcher = hub.factory()(handler);
    ASSERT_TRUE(watcher);
    hub.set_watch_fails("/r/b", true);
    EXPECT_TRUE(watcher->watch_recursive("/r/a"));
    EXPECT_FALSE(watcher->watch_recursive("/r/b"));
    // Only watches that succeeded are listed; the refused /r/b is absent.
    EXPECT_EQ(hub.watched(), std::vector<path>{"/r/a"});

    EXPECT_TRUE(hub.deliver_paths({"/r/a/x.jsonl", "/r/a/y.jsonl"}));
    EXPECT_TRUE(hub.deliver(WatchError{"lost"}));
    ASSERT_EQ(received.size(), 2u);
    // Each delivery arrives as one notification, with its paths kept together and in order.
    // std::get throws if the variant holds the other type, so these lines check the kind as well.
    EXPECT_EQ(std::get<WatchEvent>(received[0]).paths, (std::vector<path>{"/r/a/x.jsonl", "/r/a/y.jsonl"}));
    EXPECT_EQ(std::get<WatchError>(received[1]).message, "lost");

    EXPECT_EQ(hub.alive(), 1u);
    watcher.reset();
    EXPECT_EQ(hub.alive(), 0u);
    EXPECT_EQ(hub.created(), 1u);
    // With no watcher alive, delivery reports false and the handler is not called.
    EXPECT_FALSE(hub.deliver_paths({"/r/a/x.jsonl"}));
    EXPECT_EQ(received.size(), 2u);
}

}  // namespace
}  // namespace ambrel::platform
