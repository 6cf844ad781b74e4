// Tests of the walk for transcripts and the scan pass: links, file names, the first scan's recent-file rule,
// watching roots once and roots that appear or go away.
#include "scan.h"

#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_file_watcher.h"
#include "transcript_lines.h"

namespace ambrel {
namespace {

using std::filesystem::path;
using Paths = std::vector<path>;
using namespace testing_lines;

// Runs the folder walk and the scan pass against fake files, a fake clock and a fake watcher. The
// walk tests call walk_transcripts directly and compare the paths it collects. The scan tests go
// through the fixture, whose engine and record of watched roots persist between calls, so several
// scans in one test act as successive passes of the same tracker. Files are changed between those
// passes, and the tests then look at the sessions, the token counts and the folders that were
// handed to the watcher.
constexpr std::int64_t kHourMs = 3'600'000;

TEST(WalkTranscripts, DepthFirstInListingOrderWithoutFollowingLinks) {
    platform::FakeFileSystem files;
    files.write_file("/r/a/deep/x.jsonl", "");
    files.write_file("/r/a/notes.txt", "");
    files.write_file("/r/b.jsonl", "");
    // Not a regular file, yet the walk returns it because its name fits.
    files.add_special_file("/r/c.jsonl");
    files.write_file("/elsewhere/linked.jsonl", "");
    // Both links lead to a matching transcript, so if either were followed or listed, the result
    // would have an extra entry.
    files.add_symlink("/r/d-folder-link", "/elsewhere");
    files.add_symlink("/r/e-file-link.jsonl", "/elsewhere/linked.jsonl");
    files.write_file("/r/f/y.jsonl", "");

    Paths found;
    walk_transcripts(files, "/r", AgentKind::ClaudeCode, found);
    // A folder is entered at its place in the listing: x.jsonl under a comes before b.jsonl, and
    // y.jsonl under f comes last.
    EXPECT_EQ(found, (Paths{"/r/a/deep/x.jsonl", "/r/b.jsonl", "/r/c.jsonl", "/r/f/y.jsonl"}));
}

TEST(WalkTranscripts, FileNamesFitTheKind) {
    platform::FakeFileSystem files;
    for (const char* name : {"audit.jsonl", "Audit.jsonl", "rollout-1.jsonl", "Rollout-2.jsonl", "rollout-3.JSONL",
                             "rollout-4.jsonl.bak", "x.jsonl"}) {
        // Both walks see the same seven names, and each kind picks exactly one of them.
        files.write_file(path("/r/sub") / name, "");
    }
    Paths cowork;
    walk_transcripts(files, "/r", AgentKind::Cowork, cowork);
    EXPECT_EQ(cowork, (Paths{"/r/sub/audit.jsonl"}));
    Paths codex;
    walk_transcripts(files, "/r", AgentKind::Codex, codex);
    EXPECT_EQ(codex, (Paths{"/r/sub/rollout-1.jsonl"}));
}

TEST(WalkTranscripts, UnreadableFolderIsPassedOver) {
    platform::FakeFileSystem files;
    files.write_file("/r/closed/x.jsonl", "");
    files.write_file("/r/open/y.jsonl", "");
    // The closed folder is listed before the open one, so finding y.jsonl shows that the walk goes
    // on after the failure.
    files.set_unreadable("/r/closed", true);
    Paths found;
    walk_transcripts(files, "/r", AgentKind::ClaudeCode, found);
    EXPECT_EQ(found, (Paths{"/r/open/y.jsonl"}));
    // Cleared so that a leftover from the first walk cannot be mistaken for a result of the
    // second.
    found.clear();
    walk_transcripts(files, "/missing", AgentKind::ClaudeCode, found);
    EXPECT_TRUE(found.empty());
}

class ScanTest : public testing::Test {
protected:
    ScanTest() {
        // The callback ignores notifications; the tests trigger every pass themselves through
        // scan.
        watcher = hub.factory()([](const platform::WatchNotification&) {});
    }

    // `initial` marks the first pass of a tracker, which treats old files differently from later
    // passes.
    void scan(bool initial) { scan_roots(io, clock, roots, watcher.get(), engine, watched, initial); }
    std::int64_t now() const { return clock.now_ms(); }
    const SessionState& session(const path& file) const {
        // at() throws for a file without a session, so a missing session fails the test instead of
        // being created. The key is built for Claude files only; Codex sessions need their own
        // lookup.
        return engine.sessions.at(session_key(file, AgentKind::ClaudeCode));
    }

    // Members are initialised in the order of declaration. The file system takes the address of
    // this clock and the ingest context takes the file system, so the three must keep this order.
    platform::FakeClock clock;
    platform::FakeFileSystem files{&clock};
    platform::FakeWatcherHub hub;
    std::unique_ptr<platform::FileWatcher> watcher;
    IngestContext io{files};
    Engine engine;
    WatchedRoots watched;
    std::vector<TranscriptRoot> roots{{"/h/.claude/projects", AgentKind::ClaudeCode},
                                      {"/h/.codex/sessions", AgentKind::Codex}};
    const path old_file = "/h/.claude/projects/p/old.jsonl";
};

TEST_F(ScanTest, FirstScanReadsOnlyRecentFilesFromTheirStart) {
    files.write_file(old_file, claude_output(now() - 25 * kHourMs, "m1", 100));
    files.set_modified_ms(old_file, now() - 25 * kHourMs);
    files.write_file("/h/.claude/projects/p/new.jsonl", claude_output(now() - 1'000, "m2", 7));
    scan(/*initial=*/true);
    // The old file gets a session whose offset is already at its end, while its turn state shows
    // that the output line in it was not taken in.
    EXPECT_EQ(session(old_file).offset, files.contents(old_file)->size());
    EXPECT_EQ(session(old_file).turn_state, TurnState::None);
    EXPECT_EQ(session("/h/.claude/projects/p/new.jsonl").turn_state, TurnState::Running);

    // Reading resumes at the stored offset, so the second pass takes in the 5 new tokens without
    // the 100 that were skipped.
    files.append_file(old_file, claude_output(now(), "m3", 5));
    scan(/*initial=*/false);
    EXPECT_EQ(session(old_file).turn_state, TurnState::Running);
    EXPECT_EQ(engine.minute_tokens.rbegin()->second, 12u);  // 7 and 5 in the current minute
}

TEST_F(ScanTest, LaterScanReadsANewOldFileFromItsStart) {
    // Uses up the first pass while no file exists. The file that appears afterwards is just as old
    // as the skipped one in the test above, but it is read in full.
    scan(/*initial=*/true);
    files.write_file(old_file, claude_prompt(now() - 25 * kHourMs));
    files.set_modified_ms(old_file, now() - 25 * kHourMs);
    scan(/*initial=*/false);
    EXPECT_EQ(engine.presence_minutes.size(), 1u);
}

TEST_F(ScanTest, ExistingRootsAreWatchedOnceWithTheirCanonicalPaths) {
    files.add_folder("/data/claude/projects");
    // The root is reached through a link. Links are passed over inside a walk, but not on the way
    // to the root itself.
    files.add_symlink("/h/.claude", "/data/claude");
    scan(true);
    scan(false);
    // The watcher and the set of watched paths keep the path as configured; watched_roots holds
    // the resolved one under /data. Two scans leave one entry in each.
    EXPECT_EQ(hub.watched(), (Paths{"/h/.claude/projects"}));  // the Codex root does not exist
    EXPECT_EQ(watched.watched, (std::set<path>{"/h/.claude/projects"}));
    EXPECT_EQ(watched.watched_roots, (std::vector<TranscriptRoot>{{"/data/claude/projects", AgentKind::ClaudeCode}}));
}

TEST_F(ScanTest, FailedWatchIsTriedAgainAtTheNextScan) {
    files.add_folder("/h/.claude/projects");
    hub.set_watch_fails("/h/.claude/projects", true);
    scan(true);
    // A failed watch is not recorded, and that is what makes the next scan try again.
    EXPECT_TRUE(watched.watched.empty());
    hub.set_watch_fails("/h/.claude/projects", false);
    scan(false);
    EXPECT_EQ(watched.watched, (std::set<path>{"/h/.claude/projects"}));
}

TEST_F(ScanTest, RootCreatedLaterIsWatchedAndItsFilesReadFromTheStart) {
    scan(true);
    EXPECT_TRUE(hub.watched().empty());
    const path rollout = "/h/.codex/sessions/2025/rollout-a.jsonl";
    files.write_file(rollout, codex_meta(now() - 30 * kHourMs) + codex_tokens(now() - 1'000, 40, 40));
    files.set_modified_ms(rollout, now() - 30 * kHourMs);
    scan(false);
    EXPECT_EQ(hub.watched(), (Paths{"/h/.codex/sessions"}));
    // The surface check relies on the meta line at the top of the file. Although the file's
    // modification time is 30 hours back, this pass is not the first, so reading starts there.
    EXPECT_EQ(engine.sessions.at(session_key(rollout, AgentKind::Codex)).surface, "codex_cli");
}

TEST_F(ScanTest, RootDeletedAndCreatedAgainIsNotWatchedAgain) {
    files.add_folder("/h/.claude/projects");
    scan(true);
    // The path stays recorded as watched after the folder is gone, so its return causes no second
    // watch. The scan still walks the new folder and finds its file.
    files.remove("/h/.claude/projects");
    scan(false);
    files.write_file("/h/.claude/projects/p/back.jsonl", claude_prompt(now()));
    scan(false);
    EXPECT_EQ(hub.watched().size(), 1u);
    EXPECT_EQ(engine.sessions.size(), 1u);
}

TEST_F(ScanTest, WithoutAWatcherNothingIsWatchedButFilesAreRead) {
    // scan now passes a null watcher. The root exists, so the empty set below comes from the
    // missing watcher and not from a missing folder.
    watcher.reset();
    files.write_file("/h/.claude/projects/p/s.jsonl", claude_prompt(now()));
    scan(true);
    EXPECT_TRUE(watched.watched.empty());
    EXPECT_EQ(engine.sessions.size(), 1u);
}

}  // namespace
}  // namespace ambrel
