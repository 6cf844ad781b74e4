// Tests of the page's snapshot: naming, the away threshold, and the exact JSON text with its escaping.
#include "wiring/snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace ambrel {
namespace {

using namespace std::chrono_literals;

// Pins the exact text the page receives: records built by hand pass through make_snapshot and
// write_snapshot_json, and the whole string is compared, so a moved key, an extra space or a lost
// null fails a case. The away flag travels beside the record as its own argument. The other tests
// hold the rules around that path: the record passed in stays as it was, broken UTF-8 is replaced,
// and idle time turns into away at a fixed limit.
std::string json_of(const ActivitySnapshot& snapshot, bool away = false) {
    std::string out;
    write_snapshot_json(make_snapshot(snapshot, away), out);
    return out;
}

// Every field that the JSON shows gets a value other than its default, so a key that is missing or
// fed from the wrong field changes the text.
ActivitySnapshot burning_codex() {
    ActivitySnapshot s;
    s.state = kBurning;
    s.out_per_min = 4200;
    s.tool = AgentKind::Codex;
    s.model = "gpt-5";
    s.surface = "cli";
    // The second count lies above 4,294,967,295, so a 32-bit step on the way to the text would
    // change its digits.
    s.buckets = {{-3, 7}, {2'833'333, 5'000'000'000ULL}};
    // Fields the page never sees.
    s.last_activity = 1'700'000'000'000;
    s.counted_tokens = 99;
    s.sessions = 4;
    return s;
}

struct SnapshotCase {
    const char* name;
    ActivitySnapshot snapshot;
    bool away;
    const char* json;
};

// Takes the record by value and changes that copy, so a table row can start from the defaults and
// stay one expression.
ActivitySnapshot with(ActivitySnapshot s, auto change) {
    change(s);
    return s;
}

TEST(SnapshotJson, WritesEveryKeyInOrderWithNoWhiteSpace) {
    const SnapshotCase cases[] = {
        {"nothing known", ActivitySnapshot{}, false,
         R"({"state":"offline","outPerMin":0,"tool":null,"model":null,"surface":null,"buckets":[],"away":false})"},
        {"burning with every field", burning_codex(), true,
         R"({"state":"burning","outPerMin":4200,"tool":"codex","model":"gpt-5","surface":"cli",)"
         R"("buckets":[[-3,7],[2833333,5000000000]],"away":true})"},
        {"idle claude code, empty texts are kept",
         with(ActivitySnapshot{},
              [](auto& s) {
                  s.state = kIdle;
                  s.tool = AgentKind::ClaudeCode;
                  s.model = "";
                  s.surface = "";
              }),
         false,
         R"({"state":"idle","outPerMin":0,"tool":"claude-code","model":"","surface":"","buckets":[],"away":false})"},
        {"cowork", with(ActivitySnapshot{}, [](auto& s) { s.tool = AgentKind::Cowork; }), false,
         R"({"state":"offline","outPerMin":0,"tool":"cowork","model":null,"surface":null,"buckets":[],"away":false})"},
        {"unknown agent kind and state level",
         with(ActivitySnapshot{},
              [](auto& s) {
                  // Values outside the known ones must not leak as numbers: level 9 falls back to
                  // "offline" and kind 7 to null.
                  s.state = 9;
                  s.tool = static_cast<AgentKind>(7);
              }),
         false,
         R"({"state":"offline","outPerMin":0,"tool":null,"model":null,"surface":null,"buckets":[],"away":false})"},
        {"largest rate and extreme buckets",
         with(ActivitySnapshot{},
              [](auto& s) {
                  // The limits of each integer type must come out digit for digit. Going through a
                  // double would turn 18446744073709551615 into 18446744073709551616.
                  s.out_per_min = 4'294'967'295U;
                  s.buckets = {{INT64_MIN, 1}, {INT64_MAX, UINT64_MAX}};
              }),
         false,
         R"({"state":"offline","outPerMin":4294967295,"tool":null,"model":null,"surface":null,)"
         R"("buckets":[[-9223372036854775808,1],[9223372036854775807,18446744073709551615]],"away":false})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_of(c.snapshot, c.away), c.json) << c.name;
    }
}

TEST(SnapshotJson, LeavesTheTrackersRecordUntouched) {
    const ActivitySnapshot before = burning_codex();
    const ActivitySnapshot copy = before;
    (void)make_snapshot(copy, false);
    EXPECT_EQ(copy, before);
}

TEST(SnapshotJson, InvalidUtf8FromATranscriptNeverReachesThePage) {
    ActivitySnapshot s;
    // The lone \xC3 starts a two-byte sequence that never ends and becomes one U+FFFD. After \xE0
    // a byte from A0 to BF must follow, so in \xE0\x80\x80 no two bytes belong together and three
    // replacements come out.
    s.model = "opus\xC3";
    s.surface = "\xE0\x80\x80";
    EXPECT_EQ(json_of(s),
              "{\"state\":\"offline\",\"outPerMin\":0,\"tool\":null,\"model\":\"opus\xEF\xBF\xBD\","
              "\"surface\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"buckets\":[],\"away\":false}");
}

TEST(AwayTest, AwayFromTenMinutesWithoutInput) {
    // The limit itself counts as away: 599,999 ms is still present, 600,000 ms is not. A missing
    // idle time counts as present.
    const struct {
        std::optional<std::chrono::milliseconds> idle;
        bool away;
    } cases[] = {
        {std::nullopt, false},  // the query failed
        {0ms, false},          {599'999ms, false}, {600'000ms, true}, {100h, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_is_away(c.idle), c.away) << (c.idle ? c.idle->count() : -1);
    }
}

TEST(StateNames, JsonAndDisplayNames) {
    EXPECT_EQ(state_name(kOffline), "offline");
    EXPECT_EQ(state_name(kIdle), "idle");
    EXPECT_EQ(state_name(kBurning), "burning");
    EXPECT_EQ(state_display_name(kOffline), "Offline");
    EXPECT_EQ(state_display_name(kIdle), "Idle");
    EXPECT_EQ(state_display_name(kBurning), "Burning");
}

}  // namespace
}  // namespace ambrel
