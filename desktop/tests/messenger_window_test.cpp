// The messenger window: its showing from hidden or the island, hiding with the saved place, window events and
// the tray's opening of the program.
#include "messenger/messenger_window.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "wiring/quit.h"
#include "wiring/window_events.h"

namespace ambrel::messenger {
namespace {

using Kind = host::WindowEvent::Kind;

// Checks how the messenger window is shown, hidden and put back in its place, on a fake host with
// one 1920 by 1040 monitor. Tests call the show, hide, save and quit functions or deliver window
// events, which the fixture passes to on_window_event, then compare the recorded operations, the
// signals and the place file. They share the record of what is shown (hidden, island or
// messenger), the remembered place and that file. Changing the fake window's state and delivering
// the event are separate steps, and the quit test relies on the gap between them.
class MessengerWindow : public ShellTest {
protected:
    // The front watchers that showings start are held: their events would race with what a test checks.
    MessengerWindow() {
        host->hold_threads(true);
        host->set_primary_monitor(monitor_at(0, 0, 1920, 1040));
        host->set_monitors(std::vector{monitor_at(0, 0, 1920, 1040)});
        host::Handlers handlers;
        handlers.on_window_event = [this](host::Window& target, host::WindowEvent& event) {
            on_window_event(*app, target, event);
        };
        (void)host->run(std::move(handlers));
        // Drops what adding the window and starting the host recorded, so each test's expected
        // list begins with its own operations.
        host->clear_ops();
    }

    // The window operations recorded so far, without the queries.
    std::vector<std::string> window_changes() const {
        std::vector<std::string> changes;
        // The prefix picks this window's operations. Leaving out those that read state keeps the
        // exact lists below independent of how often the code looks at the window.
        for (const auto& text : host->op_texts("ambrel.")) {
            if (!text.starts_with("ambrel.is_") && !text.starts_with("ambrel.outer_") &&
                !text.starts_with("ambrel.inner_")) {
                changes.push_back(text);
            }
        }
        return changes;
    }

    const std::shared_ptr<host::FakeWindow> window = add_window();
    const std::string place_file = "/fake/app-data/window-place";
};

TEST_F(MessengerWindow, FirstShowingGivesTheFormAndTheDefaultPlaceThenTellsThePage) {
    // The raw value tells never written from hidden, while where() reads both as hidden.
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    EXPECT_EQ(raw_where(), kWhereUnwritten);
    show_messenger(app);
    // The form comes first, then size and position, and only then the showing. With no file and no
    // remembered place the window is 960 by 680 and centred: (1920 - 960) / 2 = 480 and (1040 -
    // 680) / 2 = 180.
    EXPECT_EQ(window_changes(), (std::vector<std::string>{
                                    "ambrel.set_fixed_extent none",
                                    "ambrel.set_decorations true",
                                    "ambrel.set_shadow true",
                                    "ambrel.set_always_on_top false",
                                    "ambrel.set_resizable true",
                                    "ambrel.set_skip_taskbar false",
                                    "ambrel.set_min_size logical 360x480",
                                    "ambrel.set_input_region none",
                                    "ambrel.set_background_color 0,0,0,255",
                                    "ambrel.set_webview_background_color 0,0,0,255",
                                    "ambrel.set_size 960x680",
                                    "ambrel.set_position 480,180",
                                    "ambrel.show",
                                    "ambrel.unminimize",
                                    "ambrel.show",
                                    "ambrel.set_focus",
                                }));
    EXPECT_EQ(raw_where(), kWhereMessenger);
    EXPECT_EQ(host->diagnostics(), std::vector<std::string>{"ambrel-desktop: window open"});
    EXPECT_EQ(sent(), std::vector<std::string>{"kestrune://visibility true"});
    EXPECT_EQ(messenger->place, (Place{480, 180, 960, 680, false}));
    EXPECT_EQ(messenger->generation.load(), 1u);
    EXPECT_EQ(host->op_texts("spawn_thread"), std::vector<std::string>{"spawn_thread thread-1"});
    // Showing remembers the place in memory only; the file is written on hiding, on quitting or by
    // save_place_if_shown.
    EXPECT_EQ(host->file(place_file), std::nullopt);
}

TEST_F(MessengerWindow, AWebViewBackgroundIsSetOnlyAfterTheWindowsOwn) {
    host->fail("ambrel.set_background_color");
    show_messenger(app);
    EXPECT_TRUE(host->op_texts("ambrel.set_webview_background_color").empty());
    EXPECT_EQ(raw_where(), kWhereMessenger);  // the failure changes nothing else
}

TEST_F(MessengerWindow, ShowingAShownWindowOnlyRestoresAndFocusesIt) {
    show_messenger(app);
    auto state = window->state();
    state.minimized = true;
    window->set_state(state);
    host->clear_ops();
    host->clear_events();
    show_messenger(app);
    EXPECT_EQ(window_changes(), (std::vector<std::string>{"ambrel.unminimize", "ambrel.show", "ambrel.set_focus"}));
    EXPECT_FALSE(window->state().minimized);
    // Neither a signal nor another watcher thread follows, and the generation stays at 1, since
    // the messenger was already shown.
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(host->op_texts("spawn_thread").empty());
    EXPECT_EQ(messenger->generation.load(), 1u);
}

TEST_F(MessengerWindow, ShowingFromTheIslandHidesItFirst) {
    set_where(*app, kWhereIsland);
    messenger->front = true;
    show_messenger(app);
    const auto changes = window_changes();
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[0], "ambrel.hide");
    EXPECT_EQ(changes[1], "ambrel.set_fixed_extent none");
    EXPECT_EQ(raw_where(), kWhereMessenger);
    EXPECT_FALSE(messenger->front.load());
}

TEST_F(MessengerWindow, HidingSavesThePlaceAsItStandsAndTheFileIsReadAtTheNextRun) {
    show_messenger(app);
    auto state = window->state();
    state.outer_position = {100, 120};
    state.inner_size = {1000, 700};
    window->set_state(state);
    (void)host->window_event(kWindowLabel, Kind::moved);
    host->clear_events();
    // True means the call did hide the window; the second call below finds it hidden and returns
    // false.
    EXPECT_TRUE(hide_messenger(*app));
    EXPECT_EQ(host->file(place_file), R"({"x":100,"y":120,"width":1000,"height":700,"maximized":false})");
    EXPECT_FALSE(window->state().visible);
    EXPECT_EQ(raw_where(), kWhereHidden);
    EXPECT_EQ(host->diagnostics().back(), "ambrel-desktop: window closed");
    EXPECT_TRUE(sent().empty());  // the callers send the visibility
    EXPECT_FALSE(hide_messenger(*app));

    // A new run: nothing remembered, the file gives the place.
    messenger->place.reset();
    // If the file were not read, this showing would fall back to 480,180 and 960 by 680.
    show_messenger(app);
    EXPECT_EQ(window->state().outer_position, (host::PhysicalPosition{100, 120}));
    EXPECT_EQ(window->state().inner_size, (host::PhysicalSize{1000, 700}));
}

TEST_F(MessengerWindow, AMaximizedOrMinimizedWindowKeepsThePlaceItHadBefore) {
    const struct {
        bool minimized;
        bool maximized;
        const char* file;
    } cases[] = {
        {false, true, R"({"x":480,"y":180,"width":960,"height":680,"maximized":true})"},
        {true, false, R"({"x":480,"y":180,"width":960,"height":680,"maximized":false})"},
        {true, true, R"({"x":480,"y":180,"width":960,"height":680,"maximized":false})"},
    };
    // Each round starts hidden, with no remembered place and no file, so the showing sets 480,180
    // and 960 by 680 again and the cases differ only in their flags. Maximized is saved as true
    // only when the window is not minimized as well.
    for (const auto& c : cases) {
        messenger->place.reset();
        host->set_file(place_file, std::nullopt);
        set_where(*app, kWhereHidden);
        show_messenger(app);
        auto state = window->state();
        state.minimized = c.minimized;
        state.maximized = c.maximized;
        state.outer_position = {0, 0};  // what a maximized window reports; never remembered
        state.inner_size = {1920, 1040};
        window->set_state(state);
        EXPECT_TRUE(hide_messenger(*app));
        EXPECT_EQ(host->file(place_file), c.file) << c.minimized << c.maximized;
    }
}

TEST_F(MessengerWindow, AWindowHiddenMaximizedComesBackInItsRectangleAndMaximized) {
    host->set_file(place_file, R"({"x":100,"y":100,"width":800,"height":600,"maximized":true})");
    show_messenger(app);
    const auto changes = window_changes();
    // The first ten changes are the form operations, from set_fixed_extent to
    // set_webview_background_color, which the first-showing test lists in full. Adding or removing
    // one there moves this offset.
    const std::vector<std::string> tail(changes.begin() + 10, changes.end());
    // The rectangle is set before maximize, so the window has 800 by 600 at 100,100 to return to
    // when it is no longer maximized.
    EXPECT_EQ(tail,
              (std::vector<std::string>{"ambrel.set_size 800x600", "ambrel.set_position 100,100", "ambrel.show",
                                        "ambrel.maximize", "ambrel.unminimize", "ambrel.show", "ambrel.set_focus"}));
}

TEST_F(MessengerWindow, MovesChangeTheRememberedPlaceButNotTheFile) {
    show_messenger(app);
    auto state = window->state();
    state.outer_position = {300, 200};
    window->set_state(state);
    EXPECT_FALSE(host->window_event(kWindowLabel, Kind::moved));
    EXPECT_EQ(messenger->place, (Place{300, 200, 960, 680, false}));
    state.inner_size = {700, 500};
    window->set_state(state);
    (void)host->window_event(kWindowLabel, Kind::resized);
    // The place pairs the outer position with the inner size, the same two values that a later
    // showing sets again.
    EXPECT_EQ(messenger->place, (Place{300, 200, 700, 500, false}));
    EXPECT_EQ(host->file(place_file), std::nullopt);

    // Not the messenger window: a move is the island's and is not remembered.
    set_where(*app, kWhereIsland);
    state.outer_position = {5, 5};
    window->set_state(state);
    (void)host->window_event(kWindowLabel, Kind::moved);
    EXPECT_EQ(messenger->place, (Place{300, 200, 700, 500, false}));
}

TEST_F(MessengerWindow, AQuitBeforeTheWindowHasTakenItsPlaceSavesThePlaceAsked) {
    const std::string asked = R"({"x":100,"y":100,"width":800,"height":600,"maximized":false})";
    // What the window reports between its showing and the configure that the window system answers with.
    const struct {
        const char* name;
        std::uint8_t from;
        host::PhysicalPosition position;
        host::PhysicalSize size;
    } cases[] = {
        {"the toolkit's default before the first configure", kWhereHidden, {0, 0}, {200, 200}},
        {"the island's place it still holds", kWhereIsland, {760, 0}, {400, 40}},
    };
    for (const auto& c : cases) {
        messenger->place.reset();
        host->set_file(place_file, asked);
        set_where(*app, c.from);
        show_messenger(app);
        auto state = window->state();
        state.outer_position = c.position;
        state.inner_size = c.size;
        window->set_state(state);
        quit_program(app);
        // No moved or resized event has come since the showing, so quitting writes the place that
        // was asked for and not the 200 by 200 or 400 by 40 that the window reports. Otherwise an
        // early quit would replace the user's saved place with a passing one.
        EXPECT_EQ(host->file(place_file), asked) << c.name;

        // The configure comes: the place the window system gave it is the window's own from then on.
        state.outer_position = {90, 95};
        state.inner_size = {790, 590};
        window->set_state(state);
        (void)host->window_event(kWindowLabel, Kind::resized);
        quit_program(app);
        EXPECT_EQ(host->file(place_file), R"({"x":90,"y":95,"width":790,"height":590,"maximized":false})") << c.name;
        EXPECT_TRUE(hide_messenger(*app));
    }
}

TEST_F(MessengerWindow, TheCloseButtonHidesIntoTheTray) {
    show_messenger(app);
    host->clear_events();
    // True refuses the close, so the window lives on hidden. The event handler sends the
    // visibility signal, which hide_messenger leaves to its callers.
    EXPECT_TRUE(host->window_event(kWindowLabel, Kind::close_requested));
    EXPECT_EQ(raw_where(), kWhereHidden);
    EXPECT_EQ(sent(), std::vector<std::string>{"kestrune://visibility false"});
    ASSERT_TRUE(host->file(place_file));

    // With the island or nothing shown the request is refused and nothing else happens.
    for (const auto shown : {kWhereHidden, kWhereIsland}) {
        set_where(*app, shown);
        host->clear_events();
        host->clear_ops();
        EXPECT_TRUE(host->window_event(kWindowLabel, Kind::close_requested));
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(window_changes().empty());
        EXPECT_EQ(raw_where(), shown);
    }
}

TEST_F(MessengerWindow, FileFailuresLeaveTheRememberedPlace) {
    show_messenger(app);
    // The folder is not there yet when its creation fails.
    const std::string failures[] = {"create_dirs", "write_file"};
    // A failed save must not stop the hiding: it still returns true, 42,43 stays in memory and no
    // file appears.
    for (const auto& failure : failures) {
        host->fail(failure);
        auto state = window->state();
        state.outer_position = {42, 43};
        window->set_state(state);
        (void)host->window_event(kWindowLabel, Kind::moved);
        EXPECT_TRUE(hide_messenger(*app)) << failure;
        EXPECT_EQ(messenger->place, (Place{42, 43, 960, 680, false})) << failure;
        EXPECT_EQ(host->file(place_file), std::nullopt) << failure;
        host->fail(failure, false);
        // The next round hides again, which returns true only for a shown window.
        show_messenger(app);
    }
}

TEST_F(MessengerWindow, SaveIfShownWritesOnlyForAShownMessengerWindow) {
    // First nothing is shown, then the island. Neither may write, or the island's rectangle could
    // end up as the messenger's place.
    save_place_if_shown(*app);
    EXPECT_TRUE(host->op_texts("write_file").empty());
    set_where(*app, kWhereIsland);
    save_place_if_shown(*app);
    EXPECT_TRUE(host->op_texts("write_file").empty());
    set_where(*app, kWhereHidden);
    show_messenger(app);
    save_place_if_shown(*app);
    EXPECT_EQ(host->file(place_file), R"({"x":480,"y":180,"width":960,"height":680,"maximized":false})");
}

TEST_F(MessengerWindow, ShowMainWindowInTheNotchStyleOnlyFocusesAndSignals) {
    // In this style the island stays as it is: it gets the focus and the page gets the open
    // signal. The tray style below switches to the messenger instead.
    set_style(kStyleNotch);
    set_where(*app, kWhereIsland);
    show_main_window(app);
    EXPECT_EQ(window_changes(), std::vector<std::string>{"ambrel.set_focus"});
    EXPECT_EQ(sent(), std::vector<std::string>{"kestrune://open null"});
    EXPECT_EQ(raw_where(), kWhereIsland);

    set_style(kStyleTray);
    show_main_window(app);
    EXPECT_EQ(raw_where(), kWhereMessenger);
}

// Adds no window to the fixture, so messenger_window returns null and the functions that use it
// must cope with that.
class NoWindowYet : public ShellTest {};

TEST_F(NoWindowYet, EveryOperationDoesNothingButTheOpenSignal) {
    EXPECT_EQ(messenger_window(*app), nullptr);
    show_messenger(app);
    EXPECT_FALSE(hide_messenger(*app));
    // Marks the messenger as shown so that the save below gets past that condition and is stopped
    // by the lack of a window alone.
    set_where(*app, kWhereMessenger);
    save_place_if_shown(*app);
    EXPECT_TRUE(host->ops().empty());
    set_style(kStyleNotch);
    show_main_window(app);
    // Sent, though no page hears it without a window.
    EXPECT_EQ(host->op_texts("emit"), std::vector<std::string>{"emit kestrune://open null"});
}

// Uses a bare app without the fixture, so that no setup can have written the value before it is
// read.
TEST(WhereOfANewApp, ReadsHiddenUntilTheFirstWrite) {
    const auto app = std::make_shared<App>(std::make_shared<host::FakeHost>());
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    set_where(*app, kWhereMessenger);
    EXPECT_EQ(app->window_state().where(), kWhereMessenger);
}

}  // namespace
}  // namespace ambrel::messenger
