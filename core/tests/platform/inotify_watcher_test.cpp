// The inotify watcher end to end, on real temporary folders.
#include "platform/inotify_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "watch_recorder.h"

namespace ambrel::platform {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// The longest a test waits for a report. A passing test goes on as soon as the report arrives, so
// a generous limit costs time only on failure.
constexpr auto kPatience = 5s;

// Creates the file if it is missing, and closes it before returning because the stream is a
// temporary.
void append(const path& p, std::string_view text) { std::ofstream(p, std::ios::binary | std::ios::app) << text; }

// Compares whole path components, so /r/ab is not inside /r/a, while a folder counts as inside
// itself. Nothing is resolved on disk: two names for one folder stay different. The folder must
// have no trailing separator, which would add an empty last component.
bool inside(const path& p, const path& folder) {
    const auto [f, c] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return f == folder.end();
}

class InotifyWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(outside);
        watcher = make_inotify_watcher(recorder.handler());
        ASSERT_TRUE(watcher);
    }
    // A test that fails between hold() and release() would leave the watcher's thread stuck in the
    // handler. Letting it go here, before the members are destroyed, allows the watcher to stop.
    void TearDown() override { recorder.release(); }

    // Writes a file under the root and waits until it is reported, so that everything the kernel queued before
    // has been delivered too.
    void settle() {
        // A fresh name each time, so that a report of an earlier marker can't end the wait. The
        // root must already be watched.
        const path marker = root / ("marker-" + std::to_string(markers++));
        append(marker, "m");
        ASSERT_TRUE(recorder.wait_for_path(marker));
    }

    // Declared first because root and outside are built from it, and so destroyed last, once the
    // watcher has stopped.
    testing::TempFolder temp;
    const path root = temp.path() / "root";
    const path outside = temp.path() / "outside";
    testing::WatchRecorder recorder{kPatience};  // outlives the watcher
    std::unique_ptr<FileWatcher> watcher;
    int markers = 0;
};

TEST_F(InotifyWatcherTest, ReportsPathsInTheFormTheRootWasGiven) {
    // The root is given through a link and with a trailing separator; reports keep that form, never the
    // canonical one, so one transcript is never seen under two names.
    const path link = temp.path() / "root-link";
    std::filesystem::create_symlink(root, link);
    ASSERT_TRUE(watcher->watch_recursive(link.string() + "/"));

    // Written through the real folder, so the link form in the report can only come from the path
    // given to watch_recursive.
    append(root / "a.jsonl", "{}\n");
    EXPECT_TRUE(recorder.wait_for_path(link / "a.jsonl"));
    for (const path& reported : recorder.all_paths()) EXPECT_TRUE(inside(reported, link)) << reported;
}

TEST_F(InotifyWatcherTest, ReportsAFileCreatedInANewNestedFolderAndWatchesThatFolder) {
    ASSERT_TRUE(watcher->watch_recursive(root));
    // Folders and file made in one go: the file may exist before the innermost folder is under watch, and
    // must be reported either way.
    const path nested = root / "p" / "q" / "r";
    std::filesystem::create_directories(nested);
    append(nested / "s.jsonl", "{}\n");
    ASSERT_TRUE(recorder.wait_for_path(nested / "s.jsonl"));

    // Counted before the append, so a report that arrives at once is still recognised as a new
    // one. It shows that the innermost folder is under watch and was not merely scanned once.
    const std::size_t seen = recorder.count_of_path(nested / "s.jsonl");
    append(nested / "s.jsonl", "{}\n");
    EXPECT_TRUE(recorder.wait_for_path_again(nested / "s.jsonl", seen));
}

TEST_F(InotifyWatcherTest, FollowsFoldersMovedInAndForgetsFoldersMovedOut) {
    ASSERT_TRUE(watcher->watch_recursive(root));
    std::filesystem::create_directories(outside / "m");
    append(outside / "m" / "n.jsonl", "{}\n");

    std::filesystem::rename(outside / "m", root / "m");
    ASSERT_TRUE(recorder.wait_for_path(root / "m" / "n.jsonl"));  // it was there before the watch
    const std::size_t seen = recorder.count_of_path(root / "m" / "n.jsonl");
    append(root / "m" / "n.jsonl", "{}\n");
    ASSERT_TRUE(recorder.wait_for_path_again(root / "m" / "n.jsonl", seen));

    // An inotify watch belongs to the folder and not to its name, so it survives the move. Unless
    // it is removed, writes in outside/gone would still be reported under root/m.
    std::filesystem::rename(root / "m", outside / "gone");
    // Makes sure the move has been handled before the next write; the second settle() gives an
    // unwanted report time to arrive before the check that there is none.
    settle();
    const std::size_t before = recorder.all_paths().size();
    append(outside / "gone" / "n.jsonl", "{}\n");
    settle();
    const auto paths = recorder.all_paths();
    // Only paths added after the move are examined, since the earlier ones rightly include root/m.
    EXPECT_EQ(std::count_if(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end(),
                            [&](const path& p) { return inside(p, root / "m"); }),
              0);
}

TEST_F(InotifyWatcherTest, DoesNotFollowLinksBelowTheRoot) {
    std::filesystem::create_directories(root / "real");
    // The link is made before watching starts: inside() counts the link itself, so a report of its
    // creation would fail the check below.
    std::filesystem::create_directory_symlink(outside, root / "link-out");
    ASSERT_TRUE(watcher->watch_recursive(root));

    // The write behind the link comes first, so once the later one and a marker have been
    // reported, a wrong report of it would have arrived too.
    append(outside / "t.jsonl", "{}\n");
    append(root / "real" / "t.jsonl", "{}\n");
    ASSERT_TRUE(recorder.wait_for_path(root / "real" / "t.jsonl"));
    settle();
    for (const path& reported : recorder.all_paths()) EXPECT_FALSE(inside(reported, root / "link-out")) << reported;
}

// The kernel gives one folder a single watch descriptor per inotify instance, even when it is
// added under two paths. The watcher has to keep both paths for it and put both into one event, in
// the order in which the roots were given.
TEST_F(InotifyWatcherTest, AFolderReachedUnderTwoGivenPathsIsReportedUnderBoth) {
    std::filesystem::create_directories(root / "inner");
    const path second = temp.path() / "second";
    std::filesystem::create_directory_symlink(root / "inner", second);
    ASSERT_TRUE(watcher->watch_recursive(root));
    ASSERT_TRUE(watcher->watch_recursive(second));

    append(root / "inner" / "f.jsonl", "{}\n");
    ASSERT_TRUE(recorder.wait_for_path(second / "f.jsonl"));
    const auto events = recorder.events_with(second / "f.jsonl");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (std::vector<path>{root / "inner" / "f.jsonl", second / "f.jsonl"}));
}

TEST_F(InotifyWatcherTest, AFolderDeletedAndMadeAgainIsWatchedAgain) {
    std::filesystem::create_directories(root / "d");
    ASSERT_TRUE(watcher->watch_recursive(root));
    std::filesystem::remove(root / "d");
    // Waits until the removal has been handled, so that the new folder of the same name is met
    // after the old watch is gone.
    settle();
    std::filesystem::create_directories(root / "d");
    append(root / "d" / "f.jsonl", "{}\n");
    EXPECT_TRUE(recorder.wait_for_path(root / "d" / "f.jsonl"));
}

TEST_F(InotifyWatcherTest, RefusesARootThatIsNoFolder) {
    append(root / "file.jsonl", "{}\n");
    EXPECT_FALSE(watcher->watch_recursive(root / "missing"));
    EXPECT_FALSE(watcher->watch_recursive(root / "file.jsonl"));
    EXPECT_FALSE(watcher->watch_recursive(""));
}

TEST_F(InotifyWatcherTest, StopsPromptlyAndReportsNothingAfterwards) {
    ASSERT_TRUE(watcher->watch_recursive(root));
    settle();

    const auto start = std::chrono::steady_clock::now();
    // The thread is idle at this point, so the destructor has to wake it and not wait for the next
    // file event.
    watcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    const std::size_t before = recorder.notifications();
    append(root / "after-stop.jsonl", "{}\n");
    // Silence gives nothing to wait for, so the test allows a fixed time in which a late report
    // would show up.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.notifications(), before);
}

TEST_F(InotifyWatcherTest, ReportsAQueueOverflowAsAnErrorAndWatchesWhatAppearedMeanwhile) {
    std::size_t queue_limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
    // A limit of 0 means that it could not be read. Above 200'000 the test would have to create
    // too many files, so it is skipped.
    if (queue_limit == 0 || queue_limit > 200'000) GTEST_SKIP() << "inotify queue limit " << queue_limit;
    ASSERT_TRUE(watcher->watch_recursive(root));

    // Hold the watcher's thread in the handler while more events happen than the kernel queues.
    recorder.hold();
    // One event is needed to bring the watcher's thread into the handler. The flood starts only
    // once it is held there, otherwise it could drain the queue as fast as it fills.
    append(root / "trigger", "t");
    ASSERT_TRUE(recorder.wait_until_inside());
    // Runs one past the limit: with a limit of 16384 it makes 16385 files. Their names differ, so
    // the kernel can't merge their events, and the queue must overflow.
    for (std::size_t i = 0; i <= queue_limit; ++i) {
        const int fd = open((root / ("flood-" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Closed at once, so the flood does not run into the limit on open descriptors.
        close(fd);
    }
    std::filesystem::create_directories(root / "late");  // its creation is among the lost events
    recorder.release();

    ASSERT_TRUE(recorder.wait_for_error());
    // Written only after the error was reported. No event announced the folder, so this report can
    // arrive only if the watcher looked through the tree again after the overflow.
    append(root / "late" / "after.jsonl", "{}\n");
    EXPECT_TRUE(recorder.wait_for_path(root / "late" / "after.jsonl"));
}

}  // namespace
}  // namespace ambrel::platform
