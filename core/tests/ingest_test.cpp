// Tests of ingestion on an in-memory file system: new sessions, appends, rewrites, read errors, the catch-up
// search and Codex rollouts that move to the archive.
#include "ingest.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "ingest_catch_up.h"
#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "transcript_lines.h"

namespace ambrel {
namespace {

using std::filesystem::path;
using namespace testing_lines;

// Runs ingestion over an in-memory file system with a fake clock and checks what a pass leaves in
// the engine. A test writes or changes a file, calls ingest or tail, then looks at the token sum,
// the presence minutes and the session's offset, fingerprint and partial line. Those session
// fields carry the state from one pass to the next, so the order of file changes and calls
// matters. Later tests cover the search for a late starting point in large files, and a derived
// fixture covers Codex rollouts found under two paths.
constexpr std::int64_t kHourMs = 3'600'000;

class IngestTest : public testing::Test {
protected:
    // Times from separate calls are compared with one another, which works because no test here
    // moves the clock.
    std::int64_t now() const { return clock.now_ms(); }

    void ingest(const path& file, AgentKind kind = AgentKind::ClaudeCode, bool live = true) {
        ingest_path(io, engine, file, kind, live, now());
    }
    // Reads on in a file that already has a session; the tests call ingest first to create it.
    void tail(const path& file, AgentKind kind = AgentKind::ClaudeCode) { tail_read(io, engine, file, kind, now()); }

    SessionState& session(const path& file, AgentKind kind = AgentKind::ClaudeCode) {
        // at() does not add a missing key, so a session that was never created cannot pass as an
        // empty one.
        return engine.sessions.at(session_key(file, kind));
    }

    std::uint64_t counted_tokens() const {
        // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
        return std::accumulate(engine.minute_tokens.begin(), engine.minute_tokens.end(), std::uint64_t{0},
                               [](std::uint64_t sum, const auto& entry) { return sum + entry.second; });
    }

    // Members are built in the order they are declared: the file system takes the clock's address
    // and the context takes the file system, so this order must stay.
    platform::FakeClock clock;
    platform::FakeFileSystem files{&clock};
    IngestContext io{files};
    Engine engine;
    const path transcript = "/home/u/.claude/projects/p/session.jsonl";
};

TEST_F(IngestTest, LiveFileIsReadFromItsStart) {
    const std::string content = claude_output(now() - 60'000, "m1", 100) + claude_output(now() - 30'000, "m2", 20);
    files.write_file(transcript, content);
    ingest(transcript);
    EXPECT_EQ(counted_tokens(), 120u);
    EXPECT_EQ(session(transcript).offset, content.size());
    // The fingerprint is the last kFingerprintBytes bytes before the offset, which lets a later
    // pass notice that they changed.
    EXPECT_EQ(session(transcript).fingerprint, content.substr(content.size() - kFingerprintBytes));
    EXPECT_EQ(session(transcript).model, "claude-test");
    EXPECT_EQ(session(transcript).turn_state, TurnState::Running);
}

TEST_F(IngestTest, FileThatIsNotLiveIsReadOnlyFromItsEnd) {
    const std::string content = claude_output(now() - 60'000, "m1", 100);
    files.write_file(transcript, content);
    // A new file that is not live gets a session placed at its end: the offset equals the size,
    // but the 100 tokens before it are not counted.
    ingest(transcript, AgentKind::ClaudeCode, /*live=*/false);
    EXPECT_EQ(session(transcript).offset, content.size());
    EXPECT_EQ(counted_tokens(), 0u);
    EXPECT_EQ(session(transcript).turn_state, TurnState::None);

    files.append_file(transcript, claude_output(now(), "m2", 7));
    ingest(transcript, AgentKind::ClaudeCode, /*live=*/false);  // a known session is simply read on
    EXPECT_EQ(counted_tokens(), 7u);
}

TEST_F(IngestTest, MissingFileMakesNoSession) {
    ingest("/nowhere/x.jsonl");
    EXPECT_TRUE(engine.sessions.empty());
}

TEST_F(IngestTest, LineWrittenInTwoPartsYieldsOneRecord) {
    const std::string line = claude_output(now() - 1'000, "m1", 42);
    // The cut falls inside the line, so nothing can be parsed yet.
    files.write_file(transcript, line.substr(0, 50));
    ingest(transcript);
    EXPECT_EQ(counted_tokens(), 0u);
    EXPECT_EQ(session(transcript).partial_line, line.substr(0, 50));
    // The offset includes the unfinished bytes. They are not read from the file again, so the
    // stored partial line is their sole source in the next pass.
    EXPECT_EQ(session(transcript).offset, 50u);

    files.append_file(transcript, line.substr(50) + "\n");  // an empty line after it yields nothing
    tail(transcript);
    EXPECT_EQ(counted_tokens(), 42u);
    EXPECT_TRUE(session(transcript).partial_line.empty());
}

TEST_F(IngestTest, TruncatedFileIsReadAgainWithoutCountingTwice) {
    // Lines without message ids, so only the token cutoff keeps them from counting again.
    const std::string first = claude_output(now() - 120'000, "", 100);
    // The newest of the counted lines; its time becomes the cutoff once the file is read again.
    const std::string second = claude_output(now() - 60'000, "", 50);
    files.write_file(transcript, first + second);
    ingest(transcript);
    ASSERT_EQ(counted_tokens(), 150u);

    files.truncate_file(transcript, first.size());  // shorter than the offset
    tail(transcript);
    // The pass starts over at 0 with the cutoff at the newest time already counted. The remaining
    // line is two minutes old, before that cutoff, so the sum stays at 150.
    EXPECT_EQ(session(transcript).token_cutoff_ms, now() - 60'000);
    EXPECT_EQ(counted_tokens(), 150u);
    EXPECT_EQ(session(transcript).offset, first.size());

    files.append_file(transcript, claude_output(now() - 1'000, "", 5));
    tail(transcript);
    // This line is one second old, later than the cutoff, so its 5 tokens are added.
    EXPECT_EQ(counted_tokens(), 155u);
}

TEST_F(IngestTest, RewriteOfTheBytesBeforeTheOffsetIsNoticed) {
    const std::string original = claude_output(now() - 120'000, "", 100);
    files.write_file(transcript, original);
    ingest(transcript);
    ASSERT_EQ(counted_tokens(), 100u);

    // As long as before, but other bytes: the offset alone would not show it.
    std::string replaced = claude_output(now() - 30'000, "", 70, "claude-other");
    files.write_file(transcript, replaced);
    // Guards the premise: a shorter file would be caught by its length, and the fingerprint would
    // go untested.
    ASSERT_GE(replaced.size(), original.size());
    tail(transcript);
    // The new line is later than the one counted before, so both count: 100 + 70.
    EXPECT_EQ(counted_tokens(), 170u);
    EXPECT_EQ(session(transcript).model, "claude-other");
    EXPECT_EQ(session(transcript).offset, replaced.size());
}

TEST_F(IngestTest, LinesThatAreNotUtf8YieldNothing) {
    std::string bad_claude = claude_output(now() - 2'000, "m1", 10);
    // The byte 0xFF never occurs in UTF-8. It sits inside a string, so the line's JSON structure
    // is otherwise intact.
    bad_claude.replace(bad_claude.find("claude-test"), 1, "\xff");
    files.write_file(transcript, bad_claude + claude_output(now() - 1'000, "m2", 20));
    ingest(transcript);
    EXPECT_EQ(counted_tokens(), 20u);

    const path rollout = "/home/u/.codex/sessions/rollout-9.jsonl";
    std::string bad_codex = codex_tokens(now() - 2'000, 10, 10);
    // Replacing zero characters inserts the text. 0xC3 opens a two-byte sequence, but a quote
    // follows it, so the sequence is broken.
    bad_codex.replace(bad_codex.find("\"type\":\"token_count\""), 0, "\"note\":\"\xc3\",");
    files.write_file(rollout, bad_codex + codex_tokens(now() - 1'000, 30, 20));
    ingest(rollout, AgentKind::Codex);
    // The second rollout line adds its own 20 to the 20 from before, not its running total of 30.
    EXPECT_EQ(counted_tokens(), 40u);
}

TEST_F(IngestTest, LinesAcrossReadBoundariesAreAllRead) {
    // About 3 MiB of lines of uneven length, so that many of them straddle two reads.
    std::string content;
    std::uint64_t tokens = 0;
    // The loop runs until the content fills six read chunks.
    for (int i = 0; content.size() < 3 * kReadChunkBytes * 2; ++i) {
        // The long model name gives lines of differing length, from 100 to 1076 characters of
        // padding. Each has its own message id and a single token, so the sum equals the number of
        // lines, and a line lost at a boundary shows as a shortfall.
        content += claude_output(now() - 10'000, "m" + std::to_string(i), 1, std::string(100 + i % 977, 'x'));
        ++tokens;
    }
    files.write_file(transcript, content);
    ingest(transcript);
    EXPECT_EQ(counted_tokens(), tokens);
    EXPECT_TRUE(session(transcript).partial_line.empty());
}

TEST_F(IngestTest, UnchangedFileIsNotReadAgain) {
    // The message id is empty, so recognition by id cannot hide a second reading of the line.
    files.write_file(transcript, claude_output(now() - 1'000, "", 9));
    ingest(transcript);
    tail(transcript);
    tail(transcript);
    EXPECT_EQ(counted_tokens(), 9u);
}

TEST_F(IngestTest, ReadErrorEndsThePassAfterTheBytesRead) {
    const std::string first = claude_output(now() - 2'000, "m1", 10);
    const std::string second = claude_output(now() - 1'000, "m2", 20);
    files.write_file(transcript, first + second);
    // Reading breaks off 30 bytes into the second line.
    const std::uint64_t stop_at = first.size() + 30;
    files.fail_reads_from(transcript, stop_at);
    ingest(transcript);
    EXPECT_EQ(counted_tokens(), 10u);
    // Bytes delivered before the error are kept: the first line counts, and the 30 bytes after it
    // move the offset although their line is unfinished.
    EXPECT_EQ(session(transcript).offset, stop_at);
    EXPECT_EQ(session(transcript).fingerprint, (first + second).substr(stop_at - kFingerprintBytes, kFingerprintBytes));

    // The failing position is now beyond the end of the file, so reads succeed again.
    files.fail_reads_from(transcript, UINT64_MAX);  // the disk recovers
    tail(transcript);
    // The next pass joins the 30 stored bytes to the rest of the line, giving 10 + 20.
    EXPECT_EQ(counted_tokens(), 30u);
}

TEST_F(IngestTest, SpecialFileUnderATranscriptNameIsNeverRead) {
    files.add_special_file("/home/u/.claude/projects/p/pipe.jsonl");
    ingest("/home/u/.claude/projects/p/pipe.jsonl");
    // Unlike a missing file, a special file does get a session, but its offset stays at 0. Reading
    // a real pipe could block until something writes to it.
    EXPECT_EQ(session("/home/u/.claude/projects/p/pipe.jsonl").offset, 0u);
}

// A Claude Code transcript of prompts in time order from `from_ms` to now, each about 1 KB.
std::string prompts_until_now(std::int64_t from_ms, std::int64_t now_ms, std::size_t count) {
    std::string content;
    // Whole-number division: 48 hours over 12,000 prompts gives one every 14,400 ms. The last
    // prompt lies one step before now, not at now.
    const std::int64_t step = (now_ms - from_ms) / static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < count; ++i)
        content += claude_prompt(from_ms + static_cast<std::int64_t>(i) * step, 900);
    return content;
}

TEST_F(IngestTest, LargeFileIsReadFromJustBeforeTheLastDay) {
    // 12 MiB over 48 hours: a day and a quarter of hour is about 6 MiB.
    const std::string content = prompts_until_now(now() - 48 * kHourMs, now(), 12'000);
    files.write_file(transcript, content);
    ingest(transcript);

    // The latest acceptable starting point: the last day plus a quarter of an hour of margin.
    const std::int64_t target = now() - 15 * 60'000 - 24 * kHourMs;
    const std::int64_t line_span_ms = 48 * kHourMs / 12'000;
    // Divides the search span by the average line length, giving the number of lines that fit in
    // the span; the next step turns it into time.
    const auto lines_in_span = static_cast<std::int64_t>(kCatchUpSpanBytes / (content.size() / 12'000));
    const std::int64_t span_ms = lines_in_span * line_span_ms;
    // Human prompts leave their minutes behind, so the minutes show which lines were read.
    const std::int64_t first_read_ms = *engine.presence_minutes.begin() * 60'000;
    // The start must lie before the target, or lines of the last day would be missed.
    EXPECT_LT(first_read_ms, target);
    // The start may be early by at most the search span. The extra minute allows for presence
    // minutes being rounded down.
    EXPECT_GT(first_read_ms, target - span_ms - 60'000);
    EXPECT_EQ(session(transcript).offset, content.size());
}

TEST_F(IngestTest, FileBelowTheThresholdIsReadWhole) {
    const std::string content = prompts_until_now(now() - 48 * kHourMs, now(), 3'000);  // about 3 MiB
    ASSERT_LT(content.size(), kCatchUpThresholdBytes);
    files.write_file(transcript, content);
    ingest(transcript);
    // The earliest minute is that of the first prompt, so nothing was skipped although the file
    // reaches back two days.
    EXPECT_EQ(*engine.presence_minutes.begin(), (now() - 48 * kHourMs) / 60'000);
}

TEST_F(IngestTest, LargeFileOfRecentLinesIsReadWhole) {
    const std::string content = prompts_until_now(now() - 20 * kHourMs, now(), 6'000);
    // Without this size the test would repeat the small-file case and never reach the search.
    ASSERT_GE(content.size(), kCatchUpThresholdBytes);
    files.write_file(transcript, content);
    ingest(transcript);
    // The file is large enough to be searched, but its oldest line is 20 hours old, newer than the
    // target, so reading must begin at the first byte.
    EXPECT_EQ(*engine.presence_minutes.begin(), (now() - 20 * kHourMs) / 60'000);
}

TEST(ProbeTime, TakesTheFirstCompleteLineWithATimeAfterThePosition) {
    platform::FakeFileSystem files;
    const std::string early = claude_prompt(1'000'000);
    const std::string no_time = R"({"type":"user"})"
                                "\n";
    const std::string dated = claude_prompt(2'000'000);
    // The last line has no line feed and breaks off inside its timestamp, so it cannot serve as a
    // hit.
    files.write_file("/f", early + no_time + dated + "{\"timestamp\":\"2025");
    const auto file = files.open_for_reading("/f");
    // From inside the first line: its rest is skipped, the undated line passed over.
    const auto hit = probe_time(*file, 5, 1'000'000, 1'000'000);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->time_ms, 2'000'000);
    // The hit gives the start of the dated line itself, not the probed position, so reading can
    // begin there on a whole line.
    EXPECT_EQ(hit->line_start, early.size() + no_time.size());
    // A line that starts at or after the search's upper end does not count, nor one cut off by the window.
    EXPECT_FALSE(probe_time(*file, 5, early.size() + no_time.size(), 1'000'000));
    // Here the window ends a few bytes into the dated line: its start is within reach, its end is
    // not.
    EXPECT_FALSE(probe_time(*file, 5, 1'000'000, early.size() + no_time.size() + 10));
}

// The two paths differ in folder but share a file name, and the tests expect both to lead to one
// session.
class CodexIngestTest : public IngestTest {
protected:
    const path active = "/home/u/.codex/sessions/2025/06/01/rollout-1.jsonl";
    const path archived = "/home/u/.codex/archived_sessions/rollout-1.jsonl";
};

TEST_F(CodexIngestTest, RolloutMovedToTheArchiveIsReadOnFromItsOffset) {
    files.write_file(active, codex_meta(now() - 10'000) + codex_tokens(now() - 5'000, 100, 100));
    ingest(active, AgentKind::Codex);
    ASSERT_EQ(counted_tokens(), 100u);

    files.rename(active, archived);
    // The moved file keeps its bytes, so the stored offset still fits, and the new line adds 30 to
    // the 100 counted.
    files.append_file(archived, codex_tokens(now() - 1'000, 130, 30));
    ingest(archived, AgentKind::Codex);
    // The session now points at the archive, and no second session was made for the new path.
    EXPECT_EQ(session(archived, AgentKind::Codex).path, archived);
    EXPECT_EQ(counted_tokens(), 130u);
    EXPECT_EQ(engine.sessions.size(), 1u);
}

TEST_F(CodexIngestTest, SecondCopyIsIgnoredWhileTheFirstExists) {
    files.write_file(active, codex_meta(now() - 10'000) + codex_tokens(now() - 5'000, 100, 100));
    ingest(active, AgentKind::Codex);
    // The copy holds a further 300 tokens, so reading it would show in the sum.
    files.write_file(archived, codex_meta(now() - 10'000) + codex_tokens(now() - 5'000, 100, 100) +
                                   codex_tokens(now() - 1'000, 400, 300));
    ingest(archived, AgentKind::Codex);
    // The stored path still exists, so the session stays with it and the longer copy adds nothing.
    EXPECT_EQ(session(active, AgentKind::Codex).path, active);
    EXPECT_EQ(counted_tokens(), 100u);
}

TEST_F(CodexIngestTest, LinkToTheStoredFileIsReadAsTheSameFile) {
    files.write_file(active, codex_meta(now() - 10'000) + codex_tokens(now() - 5'000, 100, 100));
    ingest(active, AgentKind::Codex);
    files.add_symlink(archived, active);
    files.append_file(active, codex_tokens(now() - 1'000, 120, 20));
    // The link resolves to the file the session already reads, so this pass picks up the 20
    // appended tokens, whereas a separate copy would be ignored. The stored path does not change
    // to the link.
    ingest(archived, AgentKind::Codex);
    EXPECT_EQ(counted_tokens(), 120u);
    EXPECT_EQ(session(active, AgentKind::Codex).path, active);
}

TEST_F(CodexIngestTest, LargeForkStartedBeforeTheLastDayCountsItsRecentTokens) {
    // A fork's meta line first, then token counts over two days: the replay marker would zero them all.
    const std::int64_t start = now() - 48 * kHourMs;
    std::string content = codex_meta(start, /*fork=*/true);
    const std::string padding(300, ' ');
    std::uint64_t total = 0;
    // One count every 15 seconds makes 240 an hour, or 11,520 lines and 115,200 tokens over the
    // two days.
    for (std::int64_t t = start; t < now(); t += 15'000) {
        total += 10;
        std::string line = codex_tokens(t, total, 10);
        // The line ends in a brace and a line feed, so size - 2 is the place before the brace.
        // White space is allowed there and enlarges the file without changing its values.
        line.insert(line.size() - 2, padding);  // white space before the closing brace
        content += line;
    }
    ASSERT_GE(content.size(), kCatchUpThresholdBytes);
    files.write_file(active, content);
    ingest(active, AgentKind::Codex);

    const SessionState& state = session(active, AgentKind::Codex);
    // The fork's start stays unset, so no replay marker applies to the recent counts.
    EXPECT_FALSE(state.codex.codex_fork_start_s);
    EXPECT_EQ(state.surface, "codex_cli");  // from the first line, read apart
    // About a day's worth of counts within the token window (24 h 10 min), not the two days of the file.
    EXPECT_GT(counted_tokens(), 24u * 240u * 10u);
    // 24 h 10 min holds 5,800 counts, or 58,000 tokens. The bounds are 57,600 and 58,100, leaving
    // room for ten lines at the upper edge.
    EXPECT_LE(counted_tokens(), (24u * 240u + 50u) * 10u);
}

}  // namespace
}  // namespace ambrel
