// Tests of the tracker thread's steps without the thread: the cycle's messages, path matching, the rescan
// rules, and what sampling input changes.
#include "tracker_loop.h"

#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_file_watcher.h"
#include "platform/fake_input_monitor.h"
#include "transcript_lines.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;
using namespace testing_lines;

// These tests run the tracker's loop one step at a time on the test's own thread. The first ones
// feed receive_cycle and forward_watch_event through a real channel and the real steady clock. The
// rest share the fixture below: a test prepares the fake files, calls start(), moves the fake
// clock or writes files, then calls cycle() with the paths said to have changed. Results are read
// from the engine's sessions and presence minutes, the published slots, the publication count and
// the fakes' own counters.
TEST(ReceiveCycle, TakesEveryQueuedPathOnce) {
    auto [sender, receiver] = make_channel<TrackerMessage>();
    // Eleven messages go in, but the paths are gathered in a set, so the ten equal ones come out
    // as one entry.
    for (int i = 0; i < 10; ++i) sender.send({TrackerMessage::Path{"/a.jsonl"}});
    sender.send({TrackerMessage::Path{"/b.jsonl"}});
    const CycleInput input = receive_cycle(receiver, std::chrono::steady_clock::now() + 1s);
    EXPECT_FALSE(input.stop);
    EXPECT_EQ(input.paths, (std::set<path>{"/a.jsonl", "/b.jsonl"}));
}

TEST(ReceiveCycle, StopBehindPathsEndsTheLoopWithoutThem) {
    auto [sender, receiver] = make_channel<TrackerMessage>();
    sender.send({TrackerMessage::Path{"/a.jsonl"}});
    sender.send({TrackerMessage::Path{"/b.jsonl"}});
    sender.send({TrackerMessage::Stop{}});
    // A single call has to get past both queued paths to reach the stop; if it returned after the
    // first path, the flag would still be false.
    EXPECT_TRUE(receive_cycle(receiver, std::chrono::steady_clock::now() + 1s).stop);
}

TEST(ReceiveCycle, NothingBeforeTheDeadlineIsAnEmptyCycle) {
    auto [sender, receiver] = make_channel<TrackerMessage>();
    const auto started = std::chrono::steady_clock::now();
    // The sender is still in scope, so the channel is open and the wait ends by the deadline, not
    // by the channel closing as in the next test.
    const CycleInput input = receive_cycle(receiver, started + 50ms);
    EXPECT_FALSE(input.stop);
    EXPECT_TRUE(input.paths.empty());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
}

TEST(ReceiveCycle, ChannelWithoutSendersEndsTheLoopOnceDrained) {
    auto [sender, receiver] = make_channel<TrackerMessage>();
    sender.send({TrackerMessage::Path{"/a.jsonl"}});
    { [[maybe_unused]] const TrackerSender gone = std::move(sender); }
    // The only sender is already destroyed, yet the path it queued is still delivered. Only the
    // next call, on a drained channel, reports stop.
    EXPECT_EQ(receive_cycle(receiver, std::chrono::steady_clock::now() + 1s).paths, (std::set<path>{"/a.jsonl"}));
    EXPECT_TRUE(receive_cycle(receiver, std::chrono::steady_clock::now() + 1s).stop);
}

TEST(ForwardWatchEvent, SendsEachPathInOrderAndDropsErrors) {
    auto [sender, receiver] = make_channel<TrackerMessage>();
    const auto handler = forward_watch_event(sender);
    // The error goes in first, so anything forwarded for it would be the first message in the loop
    // below.
    handler(platform::WatchError{"overflow"});
    handler(platform::WatchEvent{{"/r/c.jsonl", "/r/a.jsonl", "/r/gone"}});
    std::vector<path> sent;
    for (auto received = receiver.try_receive(); received.status == ReceiveStatus::received;
         received = receiver.try_receive()) {
        // std::get throws if the message is not a Path, so a stray stop would fail the test too.
        sent.push_back(std::get<TrackerMessage::Path>(received.message->value).path);
    }
    // Compared as a vector, because the order of the event, c before a, has to survive.
    EXPECT_EQ(sent, (std::vector<path>{"/r/c.jsonl", "/r/a.jsonl", "/r/gone"}));
}

// Holds the fakes and the loop for one test. Members are built in the order declared and destroyed
// in reverse: clock comes before files, which takes its raw pointer, and context before loop,
// which is built from it.
class TrackerLoopTest : public testing::Test {
protected:
    TrackerLoopTest() { input->set_idle(0ms); }

    // Builds the loop from what prepare_thread returns, without starting a thread. One snapshot
    // has already been published when it returns, so publications stands at 1 before the first
    // cycle().
    TrackerLoop& start(TrackerOptions options) {
        // The same fake clock fills both clock places, so one advance() reaches both.
        platform::Services services{files, hub.factory(), clock, clock, input};
        // Only counts the calls; tests read the content from the published slot. A plain int is
        // enough because the loop runs on the test's thread.
        auto callback = std::make_shared<const SnapshotCallback>([this](const ActivitySnapshot&) { ++publications; });
        ThreadStart thread = prepare_thread(options, std::move(callback), published, kind_counts, std::move(services));
        sender.emplace(std::move(thread.sender));
        context.emplace(std::move(thread.context));
        loop.emplace(*context);
        return *loop;
    }
    void cycle(std::set<path> changed = {}) { loop->cycle(changed); }
    // The key is made from path and kind together, so a file tracked under another kind is not
    // found.
    bool knows(const path& file, AgentKind kind = AgentKind::ClaudeCode) const {
        return loop->engine().sessions.contains(session_key(file, kind));
    }

    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    std::shared_ptr<platform::FakeFileSystem> files = std::make_shared<platform::FakeFileSystem>(clock.get());
    std::shared_ptr<platform::FakeInputMonitor> input = std::make_shared<platform::FakeInputMonitor>();
    platform::FakeWatcherHub hub;
    std::shared_ptr<PublishedSlot> published = std::make_shared<PublishedSlot>();
    std::shared_ptr<KindCountsSlot> kind_counts = std::make_shared<KindCountsSlot>();
    int publications = 0;
    std::optional<TrackerSender> sender;
    std::optional<TrackerThreadContext> context;
    std::optional<TrackerLoop> loop;

    const TrackerOptions options{.home = "/h"};
    const path projects = "/h/.claude/projects";
    const path transcript = "/h/.claude/projects/p/s.jsonl";
};

TEST_F(TrackerLoopTest, FirstSnapshotIsPublishedAtTheStart) {
    start(options);
    EXPECT_EQ(publications, 1);
    ASSERT_TRUE(published->copy());
    EXPECT_EQ(published->copy()->state, kOffline);
    cycle();
    EXPECT_EQ(publications, 1);  // nothing new
}

TEST_F(TrackerLoopTest, ChangedTranscriptIsReadAndPublished) {
    files->add_folder(projects);
    start(options);
    files->write_file(transcript, claude_output(clock->now_ms(), "m1", 500));
    // The clock has not moved since start(), so the path handed in here, not a rescan, brings the
    // file in.
    cycle({transcript});
    EXPECT_EQ(publications, 2);
    EXPECT_EQ(published->copy()->counted_tokens, 500u);
    EXPECT_EQ(published->copy()->state, kBurning);
    EXPECT_EQ(kind_counts->copy(), (std::vector<KindCount>{{AgentKind::ClaudeCode, 1}}));
}

TEST_F(TrackerLoopTest, PathsOutsideTheRootsOrNotNamedAsTranscriptsAreIgnored) {
    files->write_file("/elsewhere/x.jsonl", claude_prompt(clock->now_ms()));
    files->write_file("/h/.codex/sessions/notes.txt", "");
    files->write_file("/h/.codex/sessions/x.jsonl", "");
    start(options);
    // Each path fails differently: the first lies outside the roots, the second has the wrong
    // extension, and the third is a .jsonl file under the Codex root whose name does not fit. All
    // exist before start(), so the first scan has to pass them over as well.
    cycle({"/elsewhere/x.jsonl", "/h/.codex/sessions/notes.txt", "/h/.codex/sessions/x.jsonl"});
    EXPECT_TRUE(loop->engine().sessions.empty());
}

TEST_F(TrackerLoopTest, PathUnderTwoRootsBelongsToTheFirst) {
    TrackerOptions nested = options;
    // The Cowork folder lies inside the Claude Code projects folder, so audit.jsonl fits both
    // roots.
    nested.cowork_dir = "/h/.claude/projects/team";
    start(nested);
    const path audit = "/h/.claude/projects/team/audit.jsonl";
    files->write_file(audit, claude_prompt(clock->now_ms()));
    cycle({audit});
    ASSERT_TRUE(knows(audit));
    EXPECT_EQ(loop->engine().sessions.at(session_key(audit, AgentKind::ClaudeCode)).kind, AgentKind::ClaudeCode);
}

TEST_F(TrackerLoopTest, PathReportedUnderTheCanonicalRootIsMatched) {
    files->add_folder("/data/claude/projects");
    files->add_symlink("/h/.claude", "/data/claude");
    start(options);
    files->write_file("/data/claude/projects/p/s.jsonl", claude_prompt(clock->now_ms()));
    // By its components this path is not under the configured /h/.claude/projects. It matches only
    // through the root's canonical path, and the session is then keyed by the path as reported.
    cycle({"/data/claude/projects/p/s.jsonl"});
    EXPECT_TRUE(knows("/data/claude/projects/p/s.jsonl"));
}

TEST_F(TrackerLoopTest, RescanComesAfterMoreThan120sWhileEveryRootIsWatched) {
    files->add_folder(projects);
    start(options);
    files->write_file(transcript, claude_prompt(clock->now_ms()));  // no event for it
    // The interval must be exceeded, not just reached: at 120,000 ms nothing is scanned, at
    // 120,001 ms the file is found.
    clock->advance(120s);
    cycle();
    EXPECT_FALSE(knows(transcript));
    clock->advance(1ms);
    cycle();
    EXPECT_TRUE(knows(transcript));
}

TEST_F(TrackerLoopTest, RootThatAppearsIsScannedWithin10s) {
    start(options);  // no root exists: 0 = 0
    clock->advance(10s);
    // Writing the file also makes the root exist, so one root exists and none is watched. That
    // mismatch selects the 10 s interval, again only once it is exceeded.
    files->write_file(transcript, claude_prompt(clock->now_ms()));
    cycle();
    EXPECT_FALSE(knows(transcript));
    clock->advance(1ms);
    cycle();
    EXPECT_TRUE(knows(transcript));
    // The scan that found the file has also put the new root under watch.
    EXPECT_EQ(hub.watched(), (std::vector<path>{projects}));
}

TEST_F(TrackerLoopTest, DeletedWatchedRootKeepsTheScansAt10s) {
    files->add_folder(projects);
    files->add_folder("/h/.codex/sessions");
    start(options);
    // Two roots were watched and one now exists. The counts differ, so the scan comes after 10 s
    // and not after 120 s.
    files->remove("/h/.codex/sessions");
    files->write_file(transcript, claude_prompt(clock->now_ms()));
    clock->advance(10s + 1ms);
    cycle();
    EXPECT_TRUE(knows(transcript));
}

TEST_F(TrackerLoopTest, WithoutAWatcherTheScansComeEvery10s) {
    hub.set_creation_fails(true);
    files->add_folder(projects);
    start(options);
    EXPECT_FALSE(loop->has_watcher());
    files->write_file(transcript, claude_prompt(clock->now_ms()));
    clock->advance(10s + 1ms);
    cycle();
    EXPECT_TRUE(knows(transcript));
}

TEST_F(TrackerLoopTest, WithoutInputSamplingNothingIsSampledReadOrWritten) {
    files->write_file("/d/keyboard-minutes.json", R"({"version":1,"minutes":[1,2]})");
    TrackerOptions unsampled = options;
    unsampled.data_dir = "/d";
    start(unsampled);
    // Each step of 61 s enters a new minute, which is when the sampled test below sees a save.
    for (int i = 0; i < 3; ++i) {
        clock->advance(61s);
        cycle();
    }
    EXPECT_EQ(input->queries(), 0);
    EXPECT_TRUE(loop->engine().presence_minutes.empty());
    EXPECT_EQ(files->atomic_writes("/d/keyboard-minutes.json"), 0u);
}

TEST_F(TrackerLoopTest, WithInputSamplingTheFileIsLoadedAndInputSampledEachCycle) {
    const std::int64_t minute = clock->now_ms() / 60'000;
    // This file is a bare array, version first and then the minutes, while the save further down
    // writes an object with named keys.
    files->write_file("/d/keyboard-minutes.json", "[1,[" + std::to_string(minute - 3) + "]]");
    TrackerOptions sampled = options;
    sampled.data_dir = "/d";
    sampled.sample_input = true;
    start(sampled);
    EXPECT_EQ(loop->engine().presence_minutes, (std::set<std::int64_t>{minute - 3}));
    cycle();
    cycle({"/elsewhere"});
    // One query per cycle, also when the changed path matches no root. start() makes none.
    EXPECT_EQ(input->queries(), 2);
    // Both cycles ran in the same minute, so the set holds it once beside the loaded one.
    EXPECT_EQ(loop->engine().presence_minutes, (std::set<std::int64_t>{minute - 3, minute}));
    // 61 s leads to minute + 1 as long as the clock began before second 59 of its minute; from
    // second 59 on it would reach minute + 2.
    clock->advance(61s);
    cycle();
    EXPECT_EQ(files->contents("/d/keyboard-minutes.json"), "{\"version\":1,\"minutes\":[" + std::to_string(minute - 3) +
                                                               "," + std::to_string(minute) + "," +
                                                               std::to_string(minute + 1) + "]}");
}

TEST_F(TrackerLoopTest, MinutesThatLeftTheWindowAreNotSavedAgain) {
    const std::int64_t minute = clock->now_ms() / 60'000;
    // 3 * 24 * 60 = 4,320 minutes back, which is outside the window the engine keeps.
    const std::int64_t three_days_ago = minute - 3 * 24 * 60;
    files->write_file("/d/keyboard-minutes.json",
                      "{\"version\":1,\"minutes\":[" + std::to_string(three_days_ago) + "]}");
    TrackerOptions sampled = options;
    sampled.data_dir = "/d";
    sampled.sample_input = true;
    start(sampled);  // the first publication prunes what the file brought
    EXPECT_TRUE(loop->engine().presence_minutes.empty());
    clock->advance(61s);
    cycle();
    // The starting minute is absent because start() does not sample; the only cycle ran in minute
    // + 1.
    EXPECT_EQ(files->contents("/d/keyboard-minutes.json"),
              "{\"version\":1,\"minutes\":[" + std::to_string(minute + 1) + "]}");
}

TEST_F(TrackerLoopTest, OneCycleCountsTheTokensThatItsInputSampleGates) {
    // Tokens ten minutes ago count only once the input sample has put a presence minute near them; the start's
    // own publication comes before any sample.
    files->write_file(transcript, claude_output(clock->now_ms() - 10 * 60'000, "m1", 300));
    TrackerOptions sampled = options;
    sampled.sample_input = true;
    struct Case {
        std::optional<std::chrono::milliseconds> idle;
        std::uint64_t counted;
    };
    // The tokens are 10 minutes old. Idle for 11 minutes puts the last input one minute from them,
    // so 300 count. Idle for 30 minutes puts it 20 minutes away, and no reading gives no presence
    // at all, so both count 0.
    for (const Case& c : {Case{11min, 300}, Case{std::nullopt, 0}, Case{30min, 0}}) {
        input->set_idle(c.idle);
        const ActivitySnapshot snapshot = run_one_cycle(sampled, {files, hub.factory(), clock, clock, input});
        // The total ignores presence, which shows that the line was read even where nothing
        // counts.
        EXPECT_EQ(snapshot.total_tokens, 300u);
        EXPECT_EQ(snapshot.counted_tokens, c.counted) << (c.idle ? c.idle->count() : -1);
    }
    EXPECT_EQ(input->queries(), 3);
    EXPECT_EQ(hub.alive(), 0u);  // the run's watcher went with it
}

}  // namespace
}  // namespace ambrel
