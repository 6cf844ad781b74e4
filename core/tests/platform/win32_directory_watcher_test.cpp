// The ReadDirectoryChangesW watcher end to end, on real temporary folders.
#include "platform/win32_directory_watcher.h"

#include <windows.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "watch_recorder.h"

namespace ambrel::platform {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

constexpr auto kPatience = 20s;  // Wine passes changes on through its server, which a loaded machine slows

void append(const path& p, std::string_view text) { std::ofstream(p, std::ios::binary | std::ios::app) << text; }

class Win32DirectoryWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "project");
        std::filesystem::create_directories(outside);
        watcher = make_directory_changes_watcher(recorder.handler());
        ASSERT_TRUE(watcher);
    }
    void TearDown() override { recorder.release(); }

    testing::TempFolder temp;
    const path root = temp.path() / "root";
    const path outside = temp.path() / "outside";
    testing::WatchRecorder recorder{kPatience};
    std::unique_ptr<FileWatcher> watcher;
};

TEST_F(Win32DirectoryWatcherTest, ReportsChangesAnywhereBelowUnderTheGivenPath) {
    // Given with a trailing separator, reported without a doubled one.
    ASSERT_TRUE(watcher->watch_recursive(root / ""));
    append(root / "project" / "s.jsonl", "{}\n");
    EXPECT_TRUE(recorder.wait_for_path(root / "project" / "s.jsonl"));

    std::filesystem::create_directories(root / "project" / "deep" / "er");
    append(root / "project" / "deep" / "er" / "t.jsonl", "{}\n");
    EXPECT_TRUE(recorder.wait_for_path(root / "project" / "deep" / "er" / "t.jsonl"));
}

TEST_F(Win32DirectoryWatcherTest, AFolderMovedInHasTheEntriesItHoldsReported) {
    ASSERT_TRUE(watcher->watch_recursive(root));
    std::filesystem::create_directories(outside / "moved" / "inner");
    append(outside / "moved" / "inner" / "old.jsonl", "{}\n");
    std::filesystem::rename(outside / "moved", root / "moved");
    EXPECT_TRUE(recorder.wait_for_path(root / "moved" / "inner" / "old.jsonl"));
}

TEST_F(Win32DirectoryWatcherTest, OnlyAnExistingFolderCanBeWatched) {
    append(root / "file.jsonl", "{}\n");
    EXPECT_FALSE(watcher->watch_recursive(root / "missing"));
    EXPECT_FALSE(watcher->watch_recursive(root / "file.jsonl"));
    EXPECT_TRUE(watcher->watch_recursive(root));
    EXPECT_TRUE(watcher->watch_recursive(root));  // a second call for the same folder changes nothing
}

TEST_F(Win32DirectoryWatcherTest, ChangesBeyondWhatTheBufferHoldsAreReportedAsLost) {
    ASSERT_TRUE(watcher->watch_recursive(root));
    recorder.hold();
    append(root / "first.jsonl", "{}\n");
    // Long names fill the 64 KiB the system keeps for the next read within a few hundred files.
    const std::string padding(120, 'n');
    for (int i = 0; i < 1500; ++i) append(root / "project" / (padding + std::to_string(i) + ".jsonl"), "{}\n");
    recorder.release();
    EXPECT_TRUE(recorder.wait_for_error());
}

TEST_F(Win32DirectoryWatcherTest, StopsCleanlyWithAReadPending) {
    ASSERT_TRUE(watcher->watch_recursive(root));
    append(root / "project" / "before.jsonl", "{}\n");
    ASSERT_TRUE(recorder.wait_for_path(root / "project" / "before.jsonl"));
    watcher.reset();
    append(root / "project" / "after.jsonl", "{}\n");  // its read was cancelled and waited for; nothing comes
}

}  // namespace
}  // namespace ambrel::platform
