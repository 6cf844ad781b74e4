// The island watcher's ticks (step aside, away) and the front watcher's passes and generations.
#include "island/island_watcher.h"
#include "messenger/front_watcher.h"

#include <gtest/gtest.h>

#include "messenger/messenger_window.h"
#include "shell_fixture.h"

namespace ambrel {
namespace {

using host::Foreground;
using host::NotificationState;

class IslandWatcherTest : public ShellTest {
protected:
    // Ticks until the watcher has made `count` ticks in all, running what it posted after each.
    void tick_to(std::uint32_t count) {
        while (watcher.ticks() < count) {
            watcher.tick();
            host->run_posted();
        }
    }

    std::shared_ptr<host::FakeWindow> window = add_window();
    IslandWatcher watcher{app};
};

TEST_F(IslandWatcherTest, AsksForTheNotificationStateOnEvery13thTickOnly) {
    std::vector<std::uint32_t> asked_on;
    for (std::uint32_t tick = 1; tick <= 40; ++tick) {
        // The number of recorded queries before and after a tick tells whether that tick asked.
        const auto before = host->op_texts("notification_state").size();
        tick_to(tick);
        if (host->op_texts("notification_state").size() > before) asked_on.push_back(tick);
    }
    EXPECT_EQ(asked_on, (std::vector<std::uint32_t>{13, 26, 39}));
}

// Each case runs 13 ticks in the given state and 13 more once notifications are accepted again.
// Busy, full screen and presentation count as quiet and hide a shown island. What comes back
// depends on the style and not on what was shown before: the notch style ends with an island even
// if nothing had been shown, while the tray style stays hidden. A messenger window is left alone
// in both phases.
TEST_F(IslandWatcherTest, StepsAsideWhileQuietAndComesBackOnlyInTheNotchStyle) {
    const struct {
        const char* name;
        std::uint8_t style;
        std::uint8_t where;
        std::optional<NotificationState> during;
        std::uint8_t where_during;
        std::uint8_t where_after;
        bool visible_after;
    } cases[] = {
        {"notch, island, game", kStyleNotch, kWhereIsland, NotificationState::running_full_screen, kWhereHidden,
         kWhereIsland, true},
        {"notch, island, busy", kStyleNotch, kWhereIsland, NotificationState::busy, kWhereHidden, kWhereIsland, true},
        {"tray, island, presentation", kStyleTray, kWhereIsland, NotificationState::presentation_mode, kWhereHidden,
         kWhereHidden, false},
        {"notch, nothing shown yet", kStyleNotch, kWhereUnwritten, NotificationState::presentation_mode,
         kWhereUnwritten, kWhereIsland, true},
        {"tray, messenger window", kStyleTray, kWhereMessenger, NotificationState::busy, kWhereMessenger,
         kWhereMessenger, true},
        {"notch, messenger window", kStyleNotch, kWhereMessenger, NotificationState::busy, kWhereMessenger,
         kWhereMessenger, true},
        {"quiet time is not quiet", kStyleNotch, kWhereIsland, NotificationState::quiet_time, kWhereIsland,
         kWhereIsland, true},
        {"an app's own state is not quiet", kStyleNotch, kWhereIsland, NotificationState::app, kWhereIsland,
         kWhereIsland, true},
        {"a failed query is not quiet", kStyleNotch, kWhereIsland, std::nullopt, kWhereIsland, kWhereIsland, true},
    };
    for (const auto& c : cases) {
        set_style(c.style);
        set_where(*app, c.where);
        auto state = window->state();
        state.visible = c.where == kWhereIsland || c.where == kWhereMessenger;
        window->set_state(state);
        // A new watcher counts its ticks from zero, so the 13 ticks below hold exactly one query,
        // on the last of them.
        IslandWatcher fresh(app);
        // The flag lives in the app and not in the watcher, so it is reset by hand between cases.
        app->window_state().step_aside(false);
        host->set_notification_state(c.during);
        for (int i = 0; i < 13; ++i) fresh.tick();
        host->run_posted();
        EXPECT_EQ(raw_where(), c.where_during) << c.name;
        host->set_notification_state(NotificationState::accepts_notifications);
        for (int i = 0; i < 13; ++i) fresh.tick();
        host->run_posted();
        EXPECT_EQ(raw_where(), c.where_after) << c.name;
        EXPECT_EQ(window->state().visible, c.visible_after) << c.name;
        // The flag is cleared even where the island stays hidden: it follows the quiet state and
        // not what is on screen.
        EXPECT_FALSE(app->window_state().stepped_aside()) << c.name;
    }
    EXPECT_TRUE(host->events().empty());
    EXPECT_TRUE(host->diagnostics().empty());
}

// Queries fall on ticks 13 and 26. The busy state is set after tick 14 and lifted after tick 20,
// so no query sees it and nothing is hidden or shown.
TEST_F(IslandWatcherTest, AQuietSpellBetweenTwoTestsChangesNothing) {
    set_style(kStyleNotch);
    set_where(*app, kWhereIsland);
    tick_to(14);
    host->set_notification_state(NotificationState::busy);
    tick_to(20);
    host->set_notification_state(NotificationState::accepts_notifications);
    tick_to(26);
    EXPECT_FALSE(app->window_state().stepped_aside());
    EXPECT_TRUE(host->op_texts("ambrel.").empty());
}

// Without a window there is nothing to hide, so the watcher sets the flag but posts no step, and
// the recorded place stays the island.
TEST(IslandWatcherWithoutWindow, AStepAsideOnlyTurnsTheFlag) {
    const auto host = std::make_shared<host::FakeHost>();
    const auto app = std::make_shared<App>(host);
    set_where(*app, kWhereIsland);
    host->set_notification_state(NotificationState::busy);
    IslandWatcher watcher(app);
    for (int i = 0; i < 13; ++i) watcher.tick();
    EXPECT_TRUE(app->window_state().stepped_aside());
    EXPECT_EQ(host->run_posted(), 0);
    EXPECT_EQ(app->window_state().where(), kWhereIsland);
}

// A tick with our process in front arms the watcher, and the second miss in a row then sends one
// away and disarms it. O X X X X therefore sends on tick 3 only, and O X O X O never sends,
// because each O clears the count. Another program and no window count alike as misses, even
// mixed: in the fifth case X on tick 7 and N on tick 8 send the second away. Any place other than
// the island disarms the watcher.
TEST_F(IslandWatcherTest, SendsAwayOnTheSecondMissAfterOurProcessHeldTheForeground) {
    constexpr auto O = Foreground::ours;
    constexpr auto X = Foreground::other_process;
    constexpr auto N = Foreground::no_window;
    struct Tick {
        std::uint8_t where;
        Foreground foreground;
    };
    const auto island = [](std::initializer_list<Foreground> fg) {
        std::vector<Tick> ticks;
        for (const auto f : fg) ticks.push_back({kWhereIsland, f});
        return ticks;
    };
    const struct {
        const char* name;
        std::vector<Tick> ticks;
        std::vector<int> away_on;
    } cases[] = {
        {"two ticks without a window", island({O, N, N}), {3}},
        {"another program for two ticks", island({O, X, X, X, X}), {3}},
        {"never ours", island({X, X, X, X, X, X, X, X}), {}},
        {"one tick away, then ours again", island({O, X, O, X, O}), {}},
        {"again only after ours again", island({O, X, X, X, X, O, X, N}), {3, 8}},
        {"hidden in between disarms",
         {{kWhereIsland, O}, {kWhereHidden, O}, {kWhereIsland, X}, {kWhereIsland, X}, {kWhereIsland, X}},
         {}},
        {"the messenger window is no island", {{kWhereMessenger, O}, {kWhereMessenger, X}, {kWhereMessenger, X}}, {}},
    };
    for (const auto& c : cases) {
        IslandWatcher fresh(app);
        host->clear_events();
        std::vector<int> away_on;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            set_where(*app, c.ticks[i].where);
            host->set_foreground(c.ticks[i].foreground);
            fresh.tick();
            // The list has one entry for each event so far, so a larger event count means this
            // tick sent one. The loop counts from 0 and the table from 1.
            if (host->events().size() > away_on.size()) away_on.push_back(static_cast<int>(i) + 1);
        }
        EXPECT_EQ(away_on, c.away_on) << c.name;
        for (const auto& event : host->events()) {
            EXPECT_EQ(event, (host::FakeEvent{kWindowLabel, "kestrune://away", "null", "ui"})) << c.name;
        }
    }
}

// Tick 13 would be the second miss, but it also asks for the notification state and steps aside.
// The step-aside has to count first, or hiding the island would send an away as well. The watcher
// disarms at once, although the hiding itself waits for the posted step.
TEST_F(IslandWatcherTest, AnIslandHiddenByTheStepAsideCountsAsGoneOnTheSameTick) {
    set_where(*app, kWhereIsland);
    host->set_foreground(Foreground::ours);
    tick_to(11);
    host->set_foreground(Foreground::other_process);
    tick_to(12);  // the first miss
    EXPECT_EQ(watcher.misses(), 1);
    host->set_notification_state(NotificationState::busy);
    watcher.tick();  // tick 13 hides the island: no second miss, no away
    EXPECT_FALSE(watcher.armed());
    EXPECT_EQ(watcher.misses(), 0);
    EXPECT_TRUE(host->events().empty());
    host->run_posted();
    EXPECT_EQ(raw_where(), kWhereHidden);
}

// The posted step has to look at the place again when it runs. Going by what tick 13 saw, it would
// hide a messenger window that was opened in the meantime.
TEST_F(IslandWatcherTest, AWindowShownAsMessengerMeanwhileIsNotHidden) {
    set_where(*app, kWhereIsland);
    host->set_notification_state(NotificationState::busy);
    tick_to(12);
    watcher.tick();
    set_where(*app, kWhereMessenger);  // a page command ran before the posted step
    host->run_posted();
    EXPECT_EQ(raw_where(), kWhereMessenger);
    EXPECT_TRUE(host->op_texts("ambrel.hide").empty());
}

TEST_F(IslandWatcherTest, RunsOnItsOwnThreadEvery150ms) {
    set_style(kStyleNotch);
    set_where(*app, kWhereIsland);
    host->set_notification_state(NotificationState::running_full_screen);
    // The thread gets its own copy of the app pointer, so it does not reach through the test
    // object.
    host->spawn_thread("", [app = app] { foreground_away_watch(app); });
    host->settle();
    // Twelve advances post nothing and the 13th posts the step, which also shows that the thread
    // sleeps before its first tick. At 150 ms a tick, the island is gone after 13 x 150 = 1950 ms.
    for (int i = 0; i < 12; ++i) host->advance(kIslandTick);
    EXPECT_EQ(host->run_posted(), 0);
    host->advance(kIslandTick);
    EXPECT_EQ(host->run_posted(), 1);
    EXPECT_EQ(raw_where(), kWhereHidden);
    EXPECT_EQ(host->op_texts("ambrel.hide").size(), 1u);

    host->set_notification_state(NotificationState::accepts_notifications);
    for (int i = 0; i < 13; ++i) host->advance(kIslandTick);  // within 2 s of the game's end
    host->run_posted();
    EXPECT_EQ(raw_where(), kWhereIsland);
    EXPECT_TRUE(window->state().visible);
    // Each recorded operation carries the name of its thread. The query has to stay on the
    // watcher's thread, and hiding and showing the window on the UI thread.
    for (const auto& op : host->ops()) {
        if (op.text == "notification_state") {
            EXPECT_EQ(op.thread, "thread-1");
        } else if (op.text == "ambrel.hide" || op.text == "ambrel.show") {
            EXPECT_EQ(op.thread, "ui");
        }
    }
}

// Starts with the messenger as the shown place, because a front watcher ends on its first pass if
// the place is anything else.
class FrontWatcherTest : public ShellTest {
protected:
    FrontWatcherTest() { set_where(*app, kWhereMessenger); }

    // Gives the payloads of the front events in the order they were sent and skips other events.
    std::vector<std::string> fronts() const {
        std::vector<std::string> texts;
        for (const auto& event : host->events()) {
            if (event.name == "kestrune://front") texts.push_back(event.payload);
        }
        return texts;
    }

    std::shared_ptr<host::FakeWindow> window = add_window();
};

// Seven passes give six events. The first false is sent because nothing was sent before it, and
// the second pass repeats it and stays silent. The shared front flag has to be right after every
// pass, whether or not an event went out.
TEST_F(FrontWatcherTest, SendsTheFirstValueAtOnceThenOnlyChanges) {
    messenger->generation = 1;
    FrontWatcher watcher(app, 1);
    const struct {
        Foreground foreground;
        bool minimized;
        bool fail_minimized_query;
        bool front;
    } passes[] = {
        {Foreground::other_process, false, false, false},
        {Foreground::other_process, false, false, false},
        {Foreground::ours, false, false, true},
        {Foreground::ours, true, false, false},  // minimized is behind, even with our process in front
        {Foreground::ours, true, true, true},    // a failed query counts as not minimized
        {Foreground::no_window, false, false, false},
        {Foreground::ours, false, false, true},
    };
    for (const auto& pass : passes) {
        host->set_foreground(pass.foreground);
        auto state = window->state();
        state.minimized = pass.minimized;
        window->set_state(state);
        // Set on every pass, so the failure switched on for the fifth pass is lifted again for the
        // sixth.
        host->fail("ambrel.is_minimized", pass.fail_minimized_query);
        EXPECT_TRUE(watcher.pass());
        EXPECT_EQ(messenger->front.load(), pass.front);
    }
    EXPECT_EQ(fronts(), (std::vector<std::string>{"false", "true", "false", "true", "false", "true"}));
    EXPECT_TRUE(host->diagnostics().empty());
}

// A stale generation or a place other than the messenger is enough to end the watcher. Each
// watcher here is new and would send its first value, so the empty event list shows that the end
// is tested before anything is sent.
TEST_F(FrontWatcherTest, EndsWhenItsShowingIsOverWithoutSending) {
    messenger->generation = 2;
    EXPECT_FALSE(FrontWatcher(app, 1).pass());
    set_where(*app, kWhereHidden);
    EXPECT_FALSE(FrontWatcher(app, 2).pass());
    set_where(*app, kWhereIsland);
    EXPECT_FALSE(FrontWatcher(app, 2).pass());
    EXPECT_TRUE(host->events().empty());
}

// The content of the variable does not matter as long as it is valid text. The lone byte 0xff is
// not valid UTF-8 and keeps the watcher as quiet as an unset variable does.
TEST_F(FrontWatcherTest, WritesDebugLinesWhenKsDebugIsValidText) {
    messenger->generation = 1;
    const struct {
        std::optional<std::string> value;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {"ambrel-desktop: window behind", "ambrel-desktop: window in front"}},
        {"1", {"ambrel-desktop: window behind", "ambrel-desktop: window in front"}},
        {"\xff", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        host->set_env("KS_DEBUG", c.value);
        const auto before = host->diagnostics().size();
        // Made after the variable is set and anew for each case, so its first pass has no earlier
        // value and reports "behind" again.
        FrontWatcher watcher(app, 1);
        host->set_foreground(Foreground::other_process);
        (void)watcher.pass();
        host->set_foreground(Foreground::ours);
        (void)watcher.pass();
        const auto all = host->diagnostics();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.lines) << c.value.value_or("unset");
    }
}

// Two watchers overlap here. The first goes to sleep at 0 ms, and the messenger is hidden and
// shown again at 100 ms, which starts the second. When the first wakes at 200 ms, the messenger is
// the shown place again, so only the newer generation tells it to end. Without that check both
// would go on and send events.
TEST_F(FrontWatcherTest, AShowingWithin200msEndsTheOlderWatcherSilently) {
    set_where(*app, kWhereHidden);
    host->set_monitors(std::vector{monitor_at(0, 0, 1920, 1040)});
    host->set_foreground(Foreground::other_process);
    messenger::show_messenger(app);
    host->settle();
    EXPECT_EQ(fronts(), std::vector<std::string>{"false"});
    host->set_foreground(Foreground::ours);
    host->advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(messenger::hide_messenger(*app));
    messenger::show_messenger(app);
    host->settle();
    EXPECT_EQ(fronts(), (std::vector<std::string>{"false", "true"}));  // the new watcher's first pass
    // The older watcher is still asleep and has not yet noticed that its showing is over, so both
    // threads are alive.
    EXPECT_EQ(host->live_threads(), 2);
    host->advance(std::chrono::milliseconds(100));  // the old one wakes and ends
    EXPECT_EQ(host->live_threads(), 1);
    // Gives the remaining watcher time for another pass. The value has not changed, so the events
    // stay the same.
    host->advance(kFrontPass);
    EXPECT_EQ(fronts(), (std::vector<std::string>{"false", "true"}));
    for (const auto& event : host->events()) {
        if (event.name == "kestrune://front") {
            EXPECT_NE(event.thread, "ui");
        }
    }
    EXPECT_TRUE(messenger->front.load());
}

}  // namespace
}  // namespace ambrel
