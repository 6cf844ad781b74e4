// Tests of merging parsed records into the engine: times, token cutoff, turn order, windows.
#include <gtest/gtest.h>

#include <limits>

#include "engine.h"

namespace ambrel {
namespace {

// Falls 30 seconds into a minute: 1748779230000 / 60'000 is 29146320 with 30'000 left over.
// Offsets of whole minutes therefore land in mid-minute, and a step of one millisecond from them
// stays in the same minute.
constexpr std::int64_t kNow = 1748779230000;
const SessionKey kKey{SessionKey::Path{"/p/a.jsonl"}};

class MergeTest : public testing::Test {
protected:
    // The session has to be in the map before a test runs, because state() looks it up with at(),
    // which throws for an absent key.
    MergeTest() { engine.sessions[kKey] = SessionState{}; }
    SessionState& state() { return engine.sessions.at(kKey); }
    void merge(const ActivityRecord& record) { merge_record(engine, kKey, record, kNow); }

    Engine engine;
};

TEST_F(MergeTest, RecentTokensFillTheirMinuteAndTheRateWindow) {
    merge({.time_ms = kNow - 180'000, .output_tokens = 500, .turn_state = TurnState::Running});
    // Minutes are counted from the Unix epoch, so the key is the record's own time divided by
    // 60'000 and not the minute of the merge.
    std::int64_t minute = (kNow - 180'000) / 60'000;
    EXPECT_EQ(engine.minute_tokens, (std::map<std::int64_t, std::uint64_t>{{minute, 500}}));
    EXPECT_EQ(engine.rate_window, (std::deque<RateEntry>{{kNow - 180'000, 500}}));
    EXPECT_EQ(state().last_token_ms, kNow - 180'000);
    EXPECT_EQ(state().turn_state, TurnState::Running);
    EXPECT_EQ(state().last_activity_ms, kNow - 180'000);
}

// The first record has no time and the second lies five seconds ahead, and both are counted at
// kNow. Only the second is a human prompt, so the single presence minute comes from it and shows
// that the future time was clamped there too.
TEST_F(MergeTest, MissingOrFutureTimesMeanNow) {
    merge({.output_tokens = 1, .turn_state = TurnState::Running});
    merge({.time_ms = kNow + 5'000, .output_tokens = 2, .human_prompt = true});
    EXPECT_EQ(engine.rate_window, (std::deque<RateEntry>{{kNow, 1}, {kNow, 2}}));
    EXPECT_EQ(engine.presence_minutes, (std::set<std::int64_t>{kNow / 60'000}));
    EXPECT_EQ(state().last_activity_ms, kNow);
}

// Both limits are exclusive: a record exactly 87'000'000 ms old (1450 minutes) or 300'000 ms old
// is already outside. The two oldest records share one minute, so a total of 2 there, not 3,
// proves that the first was dropped. The last two also share a minute, which gives 3 + 4 = 7.
TEST_F(MergeTest, WindowBoundaries) {
    merge({.time_ms = kNow - 87'000'000, .output_tokens = 1});  // too old for the minutes
    merge({.time_ms = kNow - 86'999'999, .output_tokens = 2});  // in the minutes only
    merge({.time_ms = kNow - 300'000, .output_tokens = 3});     // in the minutes only
    merge({.time_ms = kNow - 299'999, .output_tokens = 4});     // both
    EXPECT_EQ(engine.minute_tokens, (std::map<std::int64_t, std::uint64_t>{{(kNow - 86'999'999) / 60'000, 2},
                                                                           {(kNow - 300'000) / 60'000, 7}}));
    EXPECT_EQ(engine.rate_window, (std::deque<RateEntry>{{kNow - 299'999, 4}}));
    EXPECT_EQ(state().last_token_ms, kNow - 299'999);
}

// At 25 hours, or 1500 minutes, the record is past both windows, so its tokens are counted
// nowhere. The session's own fields are still updated from it.
TEST_F(MergeTest, OldRecordStillMovesTheSession) {
    std::int64_t old = kNow - 25 * 3'600'000LL;
    merge({.time_ms = old, .model = "m", .output_tokens = 9, .turn_state = TurnState::Ended});
    EXPECT_TRUE(engine.minute_tokens.empty());
    EXPECT_TRUE(engine.rate_window.empty());
    EXPECT_EQ(state().last_token_ms, old);
    EXPECT_EQ(state().turn_state, TurnState::Ended);
    EXPECT_EQ(state().model, "m");
}

// A record at the cutoff counts as before it: the one at kNow - 60'000 is dropped and the one a
// millisecond later is kept. Dropped records must not move last_token_ms either.
TEST_F(MergeTest, TokenCutoffDropsTokensCountedBefore) {
    state().token_cutoff_ms = kNow - 60'000;
    state().last_token_ms = kNow - 60'000;
    merge({.time_ms = kNow - 60'000, .output_tokens = 5});
    merge({.time_ms = kNow - 120'000, .output_tokens = 6});
    EXPECT_TRUE(engine.minute_tokens.empty());
    EXPECT_EQ(state().last_token_ms, kNow - 60'000);
    merge({.time_ms = kNow - 59'999, .output_tokens = 7});
    EXPECT_EQ(engine.rate_window, (std::deque<RateEntry>{{kNow - 59'999, 7}}));
    EXPECT_EQ(state().last_token_ms, kNow - 59'999);
}

TEST_F(MergeTest, OlderRecordsDoNotTurnTheStateBack) {
    merge({.time_ms = kNow - 1'000, .turn_state = TurnState::Ended});
    merge({.time_ms = kNow - 2'000, .turn_state = TurnState::Running});
    EXPECT_EQ(state().turn_state, TurnState::Ended);
    merge({.time_ms = kNow - 1'000, .turn_state = TurnState::Running});  // same time applies
    EXPECT_EQ(state().turn_state, TurnState::Running);
    // A record without a turn state is no activity: although it is the newest, last_activity_ms
    // stays at the last record that had one.
    merge({.time_ms = kNow, .turn_state = TurnState::None});
    EXPECT_EQ(state().last_activity_ms, kNow - 1'000);
}

TEST_F(MergeTest, ModelAndSurfaceChangeOnlyWhenNamed) {
    merge({.model = "a", .surface = "cli"});
    merge({.model = "b"});
    EXPECT_EQ(state().model, "b");
    EXPECT_EQ(state().surface, "cli");
}

// Plain integer division would turn -1 / 60'000 into 0, the first minute after the epoch; rounding
// down gives -1.
TEST_F(MergeTest, PromptMinutesRoundDownBefore1970) {
    merge_record(engine, kKey, {.time_ms = -1, .human_prompt = true}, kNow);
    EXPECT_EQ(engine.presence_minutes, (std::set<std::int64_t>{-1}));
}

// Unsigned addition would wrap here, kMax + kMax giving kMax - 1, so the sum has to be capped
// before it is stored.
TEST_F(MergeTest, MinuteTokensSaturate) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    merge({.time_ms = kNow - 1'000, .output_tokens = kMax});
    merge({.time_ms = kNow - 1'000, .output_tokens = kMax});
    EXPECT_EQ(engine.minute_tokens.begin()->second, kMax);
}

}  // namespace
}  // namespace ambrel
