// Tests of snapshots on their way to the page: the tracker's callback with its debug line, and the away sampler.
#include "wiring/snapshot_events.h"

#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "shell/events.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The whole payload is compared, so the key order and the nulls for unset values are fixed too.
// This text and the next differ only in the away flag.
constexpr const char* kIdleSnapshot =
    R"({"state":"idle","outPerMin":0,"tool":null,"model":null,"surface":null,"buckets":[],"away":false})";
constexpr const char* kIdleAwaySnapshot =
    R"({"state":"idle","outPerMin":0,"tool":null,"model":null,"surface":null,"buckets":[],"away":true})";

// All other fields keep their defaults, which the page receives as nulls and an empty bucket list.
ActivitySnapshot at_level(std::uint8_t level, std::uint32_t rate) {
    ActivitySnapshot s;
    s.state = level;
    s.out_per_min = rate;
    return s;
}

class SnapshotEvents : public BridgeTest {
protected:
    // Also checks, for every event seen, that it went to the program's window, so each test that
    // reads payloads covers the addressing too.
    Strings snapshot_payloads() const {
        Strings payloads;
        for (const auto& event : host->events()) {
            EXPECT_EQ(event.label, kWindowLabel);
            if (event.name == kEventSnapshot) payloads.push_back(event.payload);
        }
        return payloads;
    }
};

TEST_F(SnapshotEvents, WritesTheDebugLineBeforeEachEventWhileKsDebugIsSet) {
    // Being set is what counts: the empty value switches the debug line on.
    host->set_env("KS_DEBUG", "");
    const struct {
        std::uint8_t level;
        std::uint32_t rate;
        const char* line;
    } cases[] = {
        {kOffline, 0, "ambrel-desktop: snapshot Offline 0/min"},
        {kIdle, 0, "ambrel-desktop: snapshot Idle 0/min"},
        {kBurning, 4'294'967'295U, "ambrel-desktop: snapshot Burning 4294967295/min"},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        on_tracker_update(*app, at_level(c.level, c.rate));
        const auto ops = host->op_texts();
        // Exactly two operations, in this order, so the line is already out when the event is
        // sent. The highest rate, 4294967295, must print as an unsigned number.
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0], std::string("stderr ") + c.line);
        EXPECT_TRUE(ops[1].starts_with("emit kestrune://snapshot {\"state\":\"")) << ops[1];
    }

    // Looked up again at every publication.
    for (const std::optional<std::string>& value : {std::optional<std::string>("\xff"), std::optional<std::string>()}) {
        // A value that is not valid UTF-8 counts as not set, just like a missing one.
        host->set_env("KS_DEBUG", value);
        host->clear_ops();
        on_tracker_update(*app, at_level(kIdle, 0));
        EXPECT_TRUE(host->op_texts("stderr").empty());
    }
    // Only the line depends on the variable; the event itself is still sent.
    EXPECT_EQ(snapshot_payloads().back(), kIdleSnapshot);
}

TEST_F(SnapshotEvents, TakesTheAwayFlagAtPublication) {
    // The limit is ten minutes, inclusive: 599999 ms is still present and 600000 ms is away. An
    // idle time that cannot be read counts as present. The snapshot is the same each time, so the
    // flag must come from the moment of sending.
    host->set_idle(599'999ms);
    on_tracker_update(*app, at_level(kIdle, 0));
    host->set_idle(600'000ms);
    on_tracker_update(*app, at_level(kIdle, 0));
    host->set_idle(std::nullopt);
    on_tracker_update(*app, at_level(kIdle, 0));
    const auto payloads = snapshot_payloads();
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_TRUE(payloads[0].ends_with(R"("away":false})"));
    EXPECT_TRUE(payloads[1].ends_with(R"("away":true})"));
    EXPECT_TRUE(payloads[2].ends_with(R"("away":false})"));
}

TEST_F(SnapshotEvents, NeverWaitsForTheUiThreadFromTheTrackersThread) {
    // The UI thread joins the tracker's thread (as quitting does) while the callback runs there.
    std::thread tracker_thread([this] { on_tracker_update(*app, at_level(kBurning, 900)); });
    // This thread is blocked until the callback returns. If the callback handed work to the UI
    // thread and waited for it, neither could go on and the test would hang.
    tracker_thread.join();
    ASSERT_EQ(host->events().size(), 1u);
    EXPECT_NE(host->events()[0].thread, "ui");
    EXPECT_TRUE(host->op_texts("post").empty());
}

class AwaySampler : public SnapshotEvents {
protected:
    void start() {
        // The thread gets its own copy of the app handle, which keeps the app alive for as long as
        // the sampler runs.
        host->spawn_thread("", [app = app] { away_sampler(app); });
        host->settle();
    }
};

TEST_F(AwaySampler, SendsTheLatestSnapshotAgainWhenTheFlagFlips) {
    host->set_env("KS_DEBUG", "1");
    host->set_idle(0ms);
    add_tracker(at_level(kIdle, 0));
    start();
    host->advance(15s);
    EXPECT_TRUE(snapshot_payloads().empty());

    host->set_idle(600'000ms);
    host->advance(14'999ms);
    EXPECT_TRUE(snapshot_payloads().empty());  // the first look comes 15 s after the last
    host->advance(1ms);
    // Looks fall at 15, 30, 45 and 60 s. The one at 30 s sends "away", the one at 45 s sees no
    // change, and the one at 60 s sends the return, which makes two events.
    host->advance(15s);            // still away: nothing more
    host->set_idle(std::nullopt);  // a failed query counts as back
    host->advance(15s);
    EXPECT_EQ(snapshot_payloads(), (Strings{kIdleAwaySnapshot, kIdleSnapshot}));
    // KS_DEBUG is set, yet sending a snapshot again writes no debug line; that belongs to the
    // tracker's callback.
    EXPECT_TRUE(host->op_texts("stderr").empty());
}

TEST_F(AwaySampler, SendsNothingForAFlipAndBackWithinOnePeriod) {
    add_tracker(at_level(kIdle, 0));
    start();
    host->advance(5s);
    // The user is away only from 5 to 10 s, between two looks. At 15 s the idle time is back to
    // one second, so the sampler never learns of it.
    host->set_idle(700'000ms);
    host->advance(5s);
    host->set_idle(1'000ms);
    host->advance(5s);
    host->advance(15s);
    EXPECT_TRUE(snapshot_payloads().empty());
}

TEST_F(AwaySampler, RemembersAFlipWhileNothingIsPublished) {
    // The tracker exists but has no snapshot yet, so the flip seen at 15 s is noted with nothing
    // to send.
    const auto tracker = add_tracker(std::nullopt);
    start();
    host->set_idle(600'000ms);
    host->advance(15s);
    EXPECT_TRUE(snapshot_payloads().empty());

    tracker->published->replace(at_level(kBurning, 120));
    host->advance(15s);  // still away: the flip is not sent late
    EXPECT_TRUE(snapshot_payloads().empty());
    // The next flip sends the snapshot published in the meantime, which shows that the sampler
    // reads the latest one when it sends.
    host->set_idle(0ms);
    host->advance(15s);
    EXPECT_EQ(snapshot_payloads().size(), 1u);
    EXPECT_TRUE(snapshot_payloads()[0].starts_with(R"({"state":"burning","outPerMin":120,)"));
}

TEST_F(AwaySampler, RemembersAFlipWithoutATracker) {
    start();
    host->set_idle(600'000ms);
    host->advance(15s);
    // The flip was already noted at 15 s, before there was a tracker. The look at 30 s finds the
    // flag unchanged, so the new tracker's snapshot is not sent.
    add_tracker(at_level(kIdle, 0));
    host->advance(15s);
    EXPECT_TRUE(snapshot_payloads().empty());
}

}  // namespace
}  // namespace ambrel
