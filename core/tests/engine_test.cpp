// Tests of snapshot computation: levels, leader, rate, window edges, presence gating, publication.
#include "engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "arith.h"

namespace ambrel {
namespace {

// Drives the engine's calculations on hand-built state, with the time passed in as an argument, so
// results never depend on a clock. Most tests fill an Engine's containers directly, then call
// compute_snapshot, prune_windows or count_kinds; the rest edit ready-made snapshots and pass them
// to snapshot_is_news or clone_snapshot. The snapshot tests do not prune first, so
// compute_snapshot has to apply its own age and window limits. Minutes and ten-minute buckets are
// absolute numbers since 1970, and the window constants below are derived from this one instant,
// which lies 30 seconds into its bucket.
constexpr std::int64_t kNow = 1748779230000;  // 2025-06-01T12:00:30Z
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

SessionState session(TurnState turn, std::int64_t last_activity_ms, AgentKind kind = AgentKind::ClaudeCode,
                     std::optional<std::string> model = std::nullopt) {
    SessionState s;
    s.turn_state = turn;
    s.last_activity_ms = last_activity_ms;
    s.kind = kind;
    s.model = std::move(model);
    return s;
}

// Keys differ whenever the names do, so each letter used in a test stands for a separate session.
SessionKey key(const std::string& name) { return {SessionKey::Path{"/t/" + name + ".jsonl"}}; }

// Floor division matters below zero: -1 ms belongs to minute -1, while plain integer division
// would give 0.
std::int64_t minute_of(std::int64_t ms) { return floor_div(ms, kMinuteMs); }

TEST(Snapshot, NoSessionsIsOffline) {
    Engine engine;
    EXPECT_EQ(compute_snapshot(engine, kNow), ActivitySnapshot{});
}

struct LevelCase {
    TurnState turn;
    std::int64_t age_ms;
    std::uint8_t state;
    std::uint32_t counted;
    // googletest finds this friend by argument lookup and prints its text for a failing case;
    // without it the parameter would show as raw bytes.
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << "turn " << int(c.turn) << ", age " << c.age_ms; }
};

class LevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelTest, RatesBySessionAge) {
    Engine engine;
    // The age is turned into an absolute time, so the case with age -60'000 is a session active
    // one minute in the future.
    engine.sessions[key("a")] = session(GetParam().turn, kNow - GetParam().age_ms);
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    EXPECT_EQ(snapshot.state, GetParam().state);
    EXPECT_EQ(snapshot.counted_sessions, GetParam().counted);
    // A leader exists exactly when a session counts, so an offline engine has no tool at all.
    EXPECT_EQ(snapshot.tool.has_value(), GetParam().counted == 1);
    EXPECT_EQ(snapshot.sessions, 1u);
}

// Each limit is tested on both sides. A running turn burns below 180'000 ms (3 minutes), is idle
// from there, and is offline from 1'800'000 ms (30 minutes). An ended turn is idle even at age 0,
// and a session without a turn stays offline however recent it is.
INSTANTIATE_TEST_SUITE_P(Boundaries, LevelTest,
                         testing::Values(LevelCase{TurnState::Running, 179'999, kBurning, 1},
                                         LevelCase{TurnState::Running, 180'000, kIdle, 1},
                                         LevelCase{TurnState::Running, 1'799'999, kIdle, 1},
                                         LevelCase{TurnState::Running, 1'800'000, kOffline, 0},
                                         LevelCase{TurnState::Running, -60'000, kBurning, 1},
                                         LevelCase{TurnState::Ended, 10'000, kIdle, 1},
                                         LevelCase{TurnState::Ended, 0, kIdle, 1},
                                         LevelCase{TurnState::Ended, 1'800'000, kOffline, 0},
                                         LevelCase{TurnState::None, 0, kOffline, 0}));

TEST(Snapshot, LaterBurningSessionLeadsAndTheRateIsEveryones) {
    Engine engine;
    engine.sessions[key("a")] = session(TurnState::Running, kNow - 20'000, AgentKind::ClaudeCode, "claude");
    engine.sessions[key("b")] = session(TurnState::Running, kNow - 10'000, AgentKind::Codex, "gpt");
    engine.sessions[key("b")].surface = "vscode";
    // The idle session is the most recent of the three, yet it must not lead: level is compared
    // before recency. It still counts, and it supplies last_activity.
    engine.sessions[key("c")] = session(TurnState::Ended, kNow - 1'000, AgentKind::Cowork, "idle-one");
    // The window spans five minutes, so the rate is (600 + 400) / 5 = 200 tokens per minute,
    // summed without regard to which session produced them.
    engine.rate_window = {{kNow - 20'000, 600}, {kNow - 10'000, 400}};
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    EXPECT_EQ(snapshot.state, kBurning);
    EXPECT_EQ(snapshot.tool, AgentKind::Codex);
    EXPECT_EQ(snapshot.model, "gpt");
    EXPECT_EQ(snapshot.surface, "vscode");
    EXPECT_EQ(snapshot.counted_sessions, 3u);
    EXPECT_EQ(snapshot.last_activity, kNow - 1'000);
    EXPECT_EQ(snapshot.out_per_min, 200u);
}

TEST(Snapshot, IdleSessionWithTheLatestActivityLeadsIdleOnes) {
    Engine engine;
    engine.sessions[key("a")] = session(TurnState::Ended, kNow - 50'000, AgentKind::ClaudeCode, "older");
    engine.sessions[key("b")] = session(TurnState::Ended, kNow - 40'000, AgentKind::Codex, "newer");
    // These 1'000 tokens would give a rate of 200 if a session were burning, so the zero below
    // comes from the level and not from an empty window.
    engine.rate_window = {{kNow - 1'000, 1'000}};
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    EXPECT_EQ(snapshot.state, kIdle);
    EXPECT_EQ(snapshot.model, "newer");
    EXPECT_EQ(snapshot.out_per_min, 0u);  // the rate is for burning only
}

TEST(Snapshot, OfflineSessionsKeepTheirLastActivityButNothingLeads) {
    Engine engine;
    engine.sessions[key("a")] = session(TurnState::Running, kNow - 4'000'000, AgentKind::ClaudeCode, "m");
    engine.sessions[key("b")] = session(TurnState::Ended, kNow - 2'000'000, AgentKind::Codex, "n");
    // A session with no turn is included in the sessions total, but its time is ignored:
    // last_activity comes from b, 2'000'000 ms ago, although this one is active right now.
    engine.sessions[key("c")] = session(TurnState::None, kNow, AgentKind::Codex, "never-rated");
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    EXPECT_EQ(snapshot.state, kOffline);
    EXPECT_EQ(snapshot.counted_sessions, 0u);
    EXPECT_EQ(snapshot.sessions, 3u);
    EXPECT_EQ(snapshot.last_activity, kNow - 2'000'000);
    EXPECT_EQ(snapshot.tool, std::nullopt);
    EXPECT_EQ(snapshot.model, std::nullopt);
}

TEST(Snapshot, RateSaturatesAtThe32BitCap) {
    Engine engine;
    engine.sessions[key("a")] = session(TurnState::Running, kNow);
    // Two maximal entries exceed even 64 bits; the result has to stop at the cap and not keep just
    // the low 32 bits.
    engine.rate_window = {{kNow, kMax}, {kNow, kMax}};
    EXPECT_EQ(compute_snapshot(engine, kNow).out_per_min, std::numeric_limits<std::uint32_t>::max());
    // Dividing by five drops the remainder of 4, which lands exactly on the cap. The next case
    // does the same one step lower and must give the cap minus one, showing that the rate is
    // rounded down and that values just under the cap pass unchanged.
    engine.rate_window = {{kNow, 5ull * std::numeric_limits<std::uint32_t>::max() + 4}};
    EXPECT_EQ(compute_snapshot(engine, kNow).out_per_min, std::numeric_limits<std::uint32_t>::max());
    engine.rate_window = {{kNow, 5ull * (std::numeric_limits<std::uint32_t>::max() - 1) + 4}};
    EXPECT_EQ(compute_snapshot(engine, kNow).out_per_min, std::numeric_limits<std::uint32_t>::max() - 1);
}

TEST(Prune, RateWindowDropsEntriesFiveMinutesOldOrMoreAndKeepsOrder) {
    Engine engine;
    // The entries are deliberately out of time order. Pruning must look past the young first entry
    // to find the old ones behind it; popping from the front until a young entry appears would
    // drop nothing here.
    engine.rate_window = {{kNow - 10, 1}, {kNow - 300'000, 2}, {kNow - 299'999, 3}, {kNow - 400'000, 4}, {kNow, 5}};
    prune_windows(engine, kNow);
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(engine.rate_window, (std::deque<RateEntry>{{kNow - 10, 1}, {kNow - 299'999, 3}, {kNow, 5}}));
}

// 26 hours are 93'600'000 ms. An entry of exactly that age stays and one a millisecond older goes,
// unlike the rate window, where an entry exactly at the limit is dropped.
TEST(Prune, SeenOutputsLiveTwentySixHours) {
    Engine engine;
    engine.seen_outputs["old"] = {5, kNow - 93'600'001};
    engine.seen_outputs["edge"] = {5, kNow - 93'600'000};
    prune_windows(engine, kNow);
    EXPECT_FALSE(engine.seen_outputs.contains("old"));
    EXPECT_TRUE(engine.seen_outputs.contains("edge"));
}

// The window of kNow: bucket q = floor(kNow / 600000), minutes 10q - 1430 ... 10q + 9.
constexpr std::int64_t kBucket = kNow / kBucketMs;
// The window is 144 whole buckets, or 1'440 minutes, ending with the current one. Here kBucket is
// 2914632, so it runs from minute 29144890 to 29146329, while the current minute is 29146320: the
// last nine minutes are still to come.
constexpr std::int64_t kFirst = 10 * kBucket - 1430;
constexpr std::int64_t kLast = 10 * kBucket + 9;

TEST(Prune, WindowEdges) {
    Engine engine;
    engine.minute_tokens = {{kFirst - 1, 1}, {kFirst, 2}, {kLast, 3}};
    // Presence is kept 16 minutes further back than tokens. A token minute looks back up to 15
    // minutes for presence, so cutting both at kFirst would make the oldest token minutes stop
    // counting.
    engine.presence_minutes = {kFirst - 17, kFirst - 16, kFirst};
    prune_windows(engine, kNow);
    EXPECT_EQ(engine.minute_tokens, (std::map<std::int64_t, std::uint64_t>{{kFirst, 2}, {kLast, 3}}));
    EXPECT_EQ(engine.presence_minutes, (std::set<std::int64_t>{kFirst - 16, kFirst}));
}

TEST(Buckets, CoverTheWholeWindowInAscendingOrder) {
    // With sampling off, the empty presence set does not hold tokens back, so this test sees the
    // window limits alone.
    Engine engine{.sample_input = false};
    engine.minute_tokens = {{kFirst - 1, 1},  {kFirst, 2}, {kFirst + 9, 3},
                            {kFirst + 10, 4}, {kLast, 5},  {kLast + 1, 6}};
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    // Minutes kFirst and kFirst + 9 share a bucket (2 + 3 = 5), and kFirst + 10 opens the next.
    // Buckets without tokens are left out, so the list can have gaps.
    EXPECT_EQ(snapshot.buckets, (std::vector<ScoreBucket>{{kBucket - 143, 5}, {kBucket - 142, 4}, {kBucket, 5}}));
    EXPECT_EQ(snapshot.counted_tokens, 14u);
    EXPECT_EQ(snapshot.total_tokens, 14u);  // a minute after the window's end is not in it
}

struct PresenceCase {
    // Used as the suffix of the generated test name, so it must be unique within the table and
    // contain only letters, digits and underscores.
    std::string name;
    std::set<std::int64_t> presence;
    bool counts;
    friend void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.name; }
};

class PresenceTest : public testing::TestWithParam<PresenceCase> {};

// Lies in bucket kBucket - 3, far enough inside the window that no case is decided by a window
// edge.
constexpr std::int64_t kTokenMinute = kLast - 30;

TEST_P(PresenceTest, GatesOnlyTheBuckets) {
    Engine engine{.sample_input = true};
    engine.minute_tokens = {{kTokenMinute, 70}};
    engine.presence_minutes = GetParam().presence;
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    // The total ignores presence; only counted_tokens and the buckets depend on it. A bucket whose
    // tokens are all held back is absent, not listed with zero.
    EXPECT_EQ(snapshot.total_tokens, 70u);
    EXPECT_EQ(snapshot.counted_tokens, GetParam().counts ? 70u : 0u);
    EXPECT_EQ(snapshot.buckets.size(), GetParam().counts ? 1u : 0u);
}

// The default presence window is 15 minutes and includes both ends: presence counts from
// kTokenMinute - 15 up to kTokenMinute itself. Later presence never helps, and presence on both
// sides does not bridge the gap between them.
INSTANTIATE_TEST_SUITE_P(Table, PresenceTest,
                         testing::Values(PresenceCase{"SameMinute", {kTokenMinute}, true},
                                         PresenceCase{"FifteenBefore", {kTokenMinute - 15}, true},
                                         PresenceCase{"SixteenBefore", {kTokenMinute - 16}, false},
                                         PresenceCase{"OneAfter", {kTokenMinute + 1}, false},
                                         PresenceCase{"BeforeAndAfter", {kTokenMinute - 40, kTokenMinute + 1}, false},
                                         PresenceCase{"None", {}, false}),
                         [](const auto& info) { return info.param.name; });

TEST(Buckets, WithoutInputSamplingEveryMinuteCounts) {
    Engine engine{.sample_input = false};
    engine.minute_tokens = {{kTokenMinute, 70}, {kTokenMinute - 500, 30}};
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    EXPECT_EQ(snapshot.counted_tokens, 100u);
    EXPECT_EQ(snapshot.total_tokens, 100u);
}

TEST(Buckets, SumsSaturate) {
    Engine engine{.sample_input = false};
    // The first two minutes fall in the same bucket, whose sum must stay at kMax instead of
    // wrapping to kMax - 1. The single token two buckets earlier would likewise wrap the overall
    // sums to 0.
    engine.minute_tokens = {{kLast, kMax}, {kLast - 1, kMax}, {kLast - 20, 1}};
    ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    EXPECT_EQ(snapshot.buckets, (std::vector<ScoreBucket>{{kBucket - 2, 1}, {kBucket, kMax}}));
    EXPECT_EQ(snapshot.counted_tokens, kMax);
    EXPECT_EQ(snapshot.total_tokens, kMax);
}

TEST(Buckets, TimesBefore1970RoundDown) {
    // At 1969-12-31T23:59:59.999Z the current bucket is -1 and its last minute is -1.
    Engine engine{.sample_input = false};
    // Bucket -1 holds minutes -10 to -1, so minute -11 belongs to bucket -2. Division that
    // truncates toward zero would put these minutes in buckets 0 and -1.
    engine.minute_tokens = {{-1, 5}, {-11, 6}};
    ActivitySnapshot snapshot = compute_snapshot(engine, -1);
    EXPECT_EQ(snapshot.buckets, (std::vector<ScoreBucket>{{-2, 6}, {-1, 5}}));
    EXPECT_EQ(minute_of(-1), -1);
}

struct NewsCase {
    std::string name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(ActivitySnapshot&);
    bool news;
    friend void PrintTo(const NewsCase& c, std::ostream* os) { *os << c.name; }
};

class NewsTest : public testing::TestWithParam<NewsCase> {};

// Builds a fresh baseline on each call, so a test can edit one copy and compare it with another.
// Designated initializers must follow the declaration order of the struct's fields.
ActivitySnapshot published() {
    return {.last_activity = kNow,
            .buckets = {{kBucket, 9}},
            .model = "m",
            .surface = "cli",
            .counted_tokens = 9,
            .total_tokens = 12,
            .out_per_min = 300,
            .counted_sessions = 1,
            .sessions = 2,
            .state = kBurning,
            .tool = AgentKind::ClaudeCode};
}

TEST_P(NewsTest, ComparesOnlyThePublishedFields) {
    ActivitySnapshot next = published();
    GetParam().change(next);
    EXPECT_EQ(snapshot_is_news(published(), next), GetParam().news);
}

// Each case after the first alters a single field, so a failure names the field that is wrongly
// compared or wrongly ignored. Last activity, buckets, total tokens and total sessions may change
// without making a snapshot news.
INSTANTIATE_TEST_SUITE_P(
    Fields, NewsTest,
    testing::Values(NewsCase{"Same", [](ActivitySnapshot&) {}, false},
                    NewsCase{"State", [](ActivitySnapshot& s) { s.state = kIdle; }, true},
                    NewsCase{"Rate", [](ActivitySnapshot& s) { s.out_per_min = 301; }, true},
                    NewsCase{"CountedTokens", [](ActivitySnapshot& s) { s.counted_tokens = 10; }, true},
                    NewsCase{"Tool", [](ActivitySnapshot& s) { s.tool = AgentKind::Codex; }, true},
                    NewsCase{"ToolGone", [](ActivitySnapshot& s) { s.tool.reset(); }, true},
                    NewsCase{"Model", [](ActivitySnapshot& s) { s.model = "n"; }, true},
                    NewsCase{"ModelEmptyText", [](ActivitySnapshot& s) { s.model = ""; }, true},
                    NewsCase{"SurfaceGone", [](ActivitySnapshot& s) { s.surface.reset(); }, true},
                    NewsCase{"CountedSessions", [](ActivitySnapshot& s) { s.counted_sessions = 2; }, true},
                    NewsCase{"LastActivity", [](ActivitySnapshot& s) { s.last_activity = kNow + 1; }, false},
                    NewsCase{"Buckets",
                             [](ActivitySnapshot& s) {
                                 // counted_tokens stays at 9 although the buckets now add up to
                                 // 10, so the case tests the list on its own.
                                 s.buckets.push_back({kBucket + 1, 1});
                             },
                             false},
                    NewsCase{"TotalTokens", [](ActivitySnapshot& s) { s.total_tokens = 99; }, false},
                    NewsCase{"Sessions", [](ActivitySnapshot& s) { s.sessions = 7; }, false}),
    [](const auto& info) { return info.param.name; });

TEST(News, FirstSnapshotIsAlwaysNews) {
    // Without a previous snapshot even a default one is news, so an engine with no sessions still
    // gets a first publication.
    EXPECT_TRUE(snapshot_is_news(std::nullopt, ActivitySnapshot{}));
    ActivitySnapshot none_model = published();
    none_model.model.reset();
    ActivitySnapshot other = published();
    other.model.reset();
    EXPECT_FALSE(snapshot_is_news(none_model, other));  // none equals none
}

TEST(KindCounts, OnePairPerKindInIterationOrder) {
    Engine engine;
    // Neither the turn nor the zero activity time matters here: count_kinds takes no current time
    // and counts sessions that a snapshot would rate offline.
    engine.sessions[key("a")] = session(TurnState::None, 0, AgentKind::ClaudeCode);
    engine.sessions[key("b")] = session(TurnState::Running, 0, AgentKind::ClaudeCode);
    // Uses the other form of key, a bare name instead of a path; both forms are counted alike.
    engine.sessions[{SessionKey::Name{"rollout-1.jsonl"}}] = session(TurnState::Ended, 0, AgentKind::Codex);
    std::vector<KindCount> counts = count_kinds(engine);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].kind, engine.sessions.begin()->second.kind);  // first met, first listed
    // Sorting frees the full comparison from the walk order, which the line above has already
    // checked. The expected list relies on ClaudeCode ordering before Codex.
    std::sort(counts.begin(), counts.end(), [](auto& l, auto& r) { return l.kind < r.kind; });
    EXPECT_EQ(counts, (std::vector<KindCount>{{AgentKind::ClaudeCode, 2}, {AgentKind::Codex, 1}}));
}

TEST(Clone, IsAnIndependentCopy) {
    ActivitySnapshot original = published();
    ActivitySnapshot copy = clone_snapshot(original);
    EXPECT_EQ(copy, original);
    // Changes a vector and an optional string in the copy, the members where shared storage would
    // show up in the original.
    copy.buckets.clear();
    copy.model = "other";
    EXPECT_EQ(original, published());
}

}  // namespace
}  // namespace ambrel
