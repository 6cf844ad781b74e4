// Tests of the engine's cheap walks: sessions kept in insertion order, seen-output pruning that skips walks with
// nothing to drop, and presence checked along several token minutes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dense_map.h"
#include "engine.h"

namespace ambrel {
namespace {

constexpr std::int64_t kNow = 1748779230000;
constexpr std::int64_t kAge = 93'600'000;

TEST(DenseMap, WalksInInsertionOrderAndKeepsTheFirstValue) {
    DenseMap<std::string, int> map;
    EXPECT_TRUE(map.emplace("b", 1).second);
    EXPECT_TRUE(map.emplace("a", 2).second);
    const auto [place, added] = map.emplace("b", 3);
    EXPECT_FALSE(added);
    EXPECT_EQ(place->second, 1);
    map["c"] += 4;
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(map.at("c"), 4);
    EXPECT_TRUE(map.contains("a"));
    EXPECT_EQ(map.find("z"), map.end());
    EXPECT_THROW(map.at("z"), std::out_of_range);
}

TEST(SeenOutputsPruning, DropsEachEntryOnceItIsOldWhateverWalksCameBefore) {
    Engine engine;
    engine.seen_outputs["young"] = {1, kNow};
    prune_windows(engine, kNow);
    EXPECT_EQ(engine.seen_outputs.size(), 1u);

    // Added after that walk, older than what it left.
    engine.seen_outputs["older"] = {1, kNow - 1'000};
    prune_windows(engine, kNow + kAge - 1'000);
    EXPECT_TRUE(engine.seen_outputs.contains("older"));
    prune_windows(engine, kNow + kAge - 999);
    EXPECT_FALSE(engine.seen_outputs.contains("older"));
    EXPECT_TRUE(engine.seen_outputs.contains("young"));

    // Nothing added since: the survivor still goes when its time comes.
    prune_windows(engine, kNow + kAge);
    EXPECT_TRUE(engine.seen_outputs.contains("young"));
    prune_windows(engine, kNow + kAge + 1);
    EXPECT_TRUE(engine.seen_outputs.empty());
}

TEST(SeenOutputsPruning, DropsExactlyTheExpiredWhateverTheOrderOfArrival) {
    // Times arrive out of order, as lines of files read one after another do; a copy prunes on its own.
    SeenOutputs seen;
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < 200; ++i) times.push_back((i * 7919) % 200 * 1'000);
    for (std::size_t i = 0; i < times.size(); ++i) seen.try_emplace("m" + std::to_string(i), {1, times[i]});
    SeenOutputs copy = seen;
    for (std::int64_t cutoff : {0, 1, 50'500, 50'500, 120'000, 199'000, 200'000}) {
        seen.drop_first_seen_before(cutoff);
        std::size_t young = 0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(seen.contains("m" + std::to_string(i)), times[i] >= cutoff) << i << " at " << cutoff;
            young += times[i] >= cutoff;
        }
        EXPECT_EQ(seen.size(), young);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(copy.size(), times.size());
    copy.drop_first_seen_before(100'000);
    EXPECT_EQ(copy.size(), 100u);
}

TEST(PresenceGating, BucketTotalsCountAsMinuteByMinute) {
    // Token and presence minutes in many layouts, against the rule itself: a token minute counts when a presence
    // minute lies within the window up to it. Covers buckets fully, partly and not at all near presence.
    const std::int64_t last = kNow / kBucketMs * 10 + 9;
    std::uint64_t state = 12345;
    auto next = [&](std::uint64_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int64_t>((state >> 33) % n);
    };
    for (std::int64_t window : {0, 3, 9, 10, 15, 40}) {
        for (int layout = 0; layout < 40; ++layout) {
            Engine engine{.presence_window_minutes = window, .sample_input = true};
            std::map<std::int64_t, std::uint64_t> minutes;
            for (int i = 0, n = static_cast<int>(next(60)); i < n; ++i) minutes[last - next(1440)] += 1 + next(100);
            engine.minute_tokens = MinuteTokens(minutes);
            for (int i = 0, n = static_cast<int>(next(30)); i < n; ++i)
                engine.presence_minutes.insert(last - next(1500));

            std::map<std::int64_t, std::uint64_t> expected;
            for (const auto& [minute, tokens] : minutes) {
                const auto near = engine.presence_minutes.lower_bound(minute - window);
                if (near != engine.presence_minutes.end() && *near <= minute) expected[minute / 10] += tokens;
            }
            std::vector<ScoreBucket> buckets;
            for (const auto& [bucket, tokens] : expected) buckets.push_back({bucket, tokens});
            EXPECT_EQ(compute_snapshot(engine, kNow).buckets, buckets) << "window " << window << ", layout " << layout;
        }
    }
}

TEST(PresenceGating, EachTokenMinuteLooksAtItsOwnFifteenMinutes) {
    const std::int64_t minute = kNow / 60'000 - 200;
    Engine engine{.sample_input = true};
    engine.minute_tokens = {{minute, 1}, {minute + 10, 2}, {minute + 40, 4}, {minute + 41, 8}, {minute + 80, 16}};
    engine.presence_minutes = {minute - 16, minute + 5, minute + 26, minute + 79};
    const ActivitySnapshot snapshot = compute_snapshot(engine, kNow);
    // minute: nothing in the 15 before; +10: +5; +40 and +41: +26; +80: +79.
    EXPECT_EQ(snapshot.counted_tokens, 2u + 4u + 8u + 16u);
    EXPECT_EQ(snapshot.total_tokens, 31u);
}

}  // namespace
}  // namespace ambrel
