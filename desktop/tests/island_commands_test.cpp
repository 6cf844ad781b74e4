// Tests of the island commands on the fake host: the form, the clamped size, the place, showing and hiding.
#include "island/island_commands.h"

#include <vector>

#include "bridge_fixture.h"

namespace ambrel {
namespace {

using Strings = std::vector<std::string>;

// The calls that turn a hidden window into the island, in the order they are expected. Tests
// compare whole lists and rely on both ends: the first entry marks that the form was given, and
// the last is the one dropped when the window's colour fails.
const Strings kIslandForm = {
    "ambrel.set_fixed_extent logical 720x900",
    "ambrel.set_decorations false",
    "ambrel.set_shadow false",
    "ambrel.set_always_on_top true",
    "ambrel.set_resizable false",
    "ambrel.set_skip_taskbar true",
    "ambrel.set_min_size logical 0x0",
    "ambrel.set_background_color 0,0,0,0",
    "ambrel.set_webview_background_color 0,0,0,0",
};

// Bounds are in physical pixels. The work area starts 40 pixels lower, so an island placed by it
// instead of the full bounds would show up with a y other than 0 in the expected positions.
host::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale) {
    host::Monitor m;
    m.bounds = {{x, y}, {width, height}};
    m.work_area = {{x, y + 40}, {width, height - 40}};
    m.scale_factor = scale;
    return m;
}

Strings concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class IslandCommands : public BridgeTest {};

TEST_F(IslandCommands, GivesAHiddenWindowTheIslandFormAndShowsItAtTheTopCentre) {
    // At scale 1.5 the monitor is 2560 / 1.5 = 1706.667 logical pixels wide, so an island of 300
    // starts at (1706.667 - 300) / 2 = 703.333.
    host->set_primary_monitor(monitor(0, 0, 2560, 1440, 1.5));
    set_island_size(*app, 300, 40);
    // The window is shown last, after form, size, input region and place, so it does not appear in
    // its old shape. Without a given shape the region is "none".
    EXPECT_EQ(host->op_texts("ambrel."), concat(kIslandForm, {
                                                                 "ambrel.set_size logical 300x40",
                                                                 "ambrel.set_input_region none",
                                                                 "ambrel.set_position logical 703.333,0",
                                                                 "ambrel.show",
                                                             }));
    EXPECT_EQ(app->window_state().where(), kWhereIsland);
    EXPECT_EQ(host->diagnostics(), Strings{"ambrel-desktop: island shown"});
}

TEST_F(IslandCommands, ClampsTheSizeAndCentresItUnrounded) {
    // Sizes are held between 160x24 and 720x900, and the centre is taken from the clamped width:
    // (1920 - 160) / 2 = 880. In the last row the monitor at scale 2 starts at -960 and is 960
    // wide, so x is -960 + (960 - 160) / 2 = -560, and y is 300 / 2 = 150.
    const struct {
        double width, height;
        host::Monitor monitor;
        const char* size;
        const char* position;
    } cases[] = {
        {100, 10, monitor(0, 0, 1920, 1080, 1), "ambrel.set_size logical 160x24", "ambrel.set_position logical 880,0"},
        {1000, 2000, monitor(0, 0, 1920, 1080, 1), "ambrel.set_size logical 720x900",
         "ambrel.set_position logical 600,0"},
        {300.5, 37, monitor(0, 0, 1920, 1080, 1), "ambrel.set_size logical 300.5x37",
         "ambrel.set_position logical 809.75,0"},
        {-5, -1e300, monitor(-1920, 300, 1920, 1200, 2), "ambrel.set_size logical 160x24",
         "ambrel.set_position logical -560,150"},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        // A window that already is the island gets neither the form nor a show, which leaves just
        // the three calls compared below.
        set_where_now(kWhereIsland);
        host->set_primary_monitor(c.monitor);
        set_island_size(*app, c.width, c.height);
        EXPECT_EQ(host->op_texts("ambrel."), (Strings{c.size, "ambrel.set_input_region none", c.position}))
            << c.width << "x" << c.height;
    }
}

TEST_F(IslandCommands, KeepsTheWindowAtTheLargestIslandCutToTheMonitor) {
    // The extent is the largest island, 720x900, cut to the monitor's logical size. 1366x768 at
    // scale 2 gives 683x384. On 1280x800 the height is 800 and not 760, so the full bounds count
    // and not the work area. With no monitor nothing is cut.
    const struct {
        std::optional<host::Monitor> monitor;
        const char* extent;
    } cases[] = {
        {monitor(0, 0, 1920, 1080, 1), "ambrel.set_fixed_extent logical 720x900"},
        {monitor(0, 0, 1280, 800, 1), "ambrel.set_fixed_extent logical 720x800"},
        {monitor(-1366, 0, 1366, 768, 2), "ambrel.set_fixed_extent logical 683x384"},
        {std::nullopt, "ambrel.set_fixed_extent logical 720x900"},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        // Each row starts from hidden, because the extent is set only when the window takes the
        // island form.
        set_where_now(kWhereHidden);
        host->set_primary_monitor(c.monitor);
        set_island_size(*app, 560, 121);
        EXPECT_EQ(host->op_texts("ambrel.set_fixed_extent"), Strings{c.extent}) << c.extent;
    }
    // Once the island's, the window keeps the extent it was given.
    host->clear_ops();
    set_island_size(*app, 400, 300);
    EXPECT_TRUE(host->op_texts("ambrel.set_fixed_extent").empty());
}

TEST_F(IslandCommands, ResizesAShownIslandWithoutFormShowOrLine) {
    // Starting as the island, a resize touches only the size and the input region. This test sets
    // no monitor, and no position is expected.
    set_where_now(kWhereIsland);
    set_island_size(*app, 400, 60);
    EXPECT_EQ(host->op_texts("ambrel."), (Strings{"ambrel.set_size logical 400x60", "ambrel.set_input_region none"}));
    EXPECT_TRUE(host->diagnostics().empty());
}

TEST_F(IslandCommands, TakesThePointerOnlyOnTheShapeCutToTheClampedWindow) {
    // The shape is cut to the window. From 500,100 in a window of 560x121 only 60x21 is left of
    // 200x200. A shape wholly to the right is moved to the edge at 560 with width 0, and a
    // negative width becomes 0. Such an empty region differs from "none", which is sent when no
    // shape is given.
    const struct {
        double width, height;
        host::LogicalRect shape;
        const char* region;
    } cases[] = {
        {560, 121, {{180, 0}, {200, 37}}, "ambrel.set_input_region logical 180,0 200x37"},
        {560, 121, {{179.5, 0}, {201, 37}}, "ambrel.set_input_region logical 179.5,0 201x37"},
        // The window is clamped first; the shape is cut to what is left of it.
        {1000, 2000, {{-20, -5}, {1000, 1000}}, "ambrel.set_input_region logical 0,0 720x900"},
        {560, 121, {{500, 100}, {200, 200}}, "ambrel.set_input_region logical 500,100 60x21"},
        // Outside the window, or with no size: no part of the window takes the pointer.
        {560, 121, {{600, 0}, {200, 37}}, "ambrel.set_input_region logical 560,0 0x37"},
        {560, 121, {{180, 0}, {-200, 37}}, "ambrel.set_input_region logical 180,0 0x37"},
    };
    set_where_now(kWhereIsland);
    for (const auto& c : cases) {
        host->clear_ops();
        set_island_size(*app, c.width, c.height, c.shape);
        EXPECT_EQ(host->op_texts("ambrel.set_input_region"), Strings{c.region}) << c.region;
    }
}

TEST_F(IslandCommands, LeavesTheMessengerWindowAloneAndForgetsTheSize) {
    // While the messenger has the window, an island size must not touch it.
    set_where_now(kWhereMessenger);
    set_island_size(*app, 400, 60);
    EXPECT_TRUE(host->op_texts("ambrel.").empty());
    EXPECT_EQ(app->window_state().where(), kWhereMessenger);

    set_where_now(kWhereHidden);
    // The window now takes the island form with the new size alone. Nothing of the ignored 400x60
    // may come back.
    set_island_size(*app, 200, 30);
    EXPECT_EQ(host->op_texts("ambrel.").front(), kIslandForm.front());
    EXPECT_EQ(host->op_texts("ambrel.set_size"), Strings{"ambrel.set_size logical 200x30"});
}

TEST_F(IslandCommands, TakesFormSizeAndPlaceButStaysHiddenWhileSteppedAside) {
    // While stepped aside the window is prepared in full, with its place at (1920 - 200) / 2 =
    // 860, but the show is left out. It therefore still counts as hidden, and no "island shown"
    // line is written.
    app->window_state().step_aside(true);
    host->set_primary_monitor(monitor(0, 0, 1920, 1080, 1));
    set_island_size(*app, 200, 30);
    EXPECT_EQ(host->op_texts("ambrel."), concat(kIslandForm, {
                                                                 "ambrel.set_size logical 200x30",
                                                                 "ambrel.set_input_region none",
                                                                 "ambrel.set_position logical 860,0",
                                                             }));
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    EXPECT_TRUE(host->diagnostics().empty());
}

// A failed call is still recorded and the steps after it go on. The one exception is the web
// view's colour, which depends on the window's colour having been set. Without a monitor there is
// no centre to work out, so the position is left out.
TEST_F(IslandCommands, GoesOnPastFailuresAndAMissingMonitor) {
    host->set_primary_monitor(std::nullopt);
    host->fail("ambrel.set_background_color");
    host->fail("ambrel.set_decorations");
    host->fail("ambrel.show");
    set_island_size(*app, 200, 30);
    Strings expected(kIslandForm.begin(), kIslandForm.end() - 1);  // no web view colour after the window's failed
    expected.push_back("ambrel.set_size logical 200x30");
    expected.push_back("ambrel.set_input_region none");
    expected.push_back("ambrel.show");
    EXPECT_EQ(host->op_texts("ambrel."), expected);
    // The state follows the attempt and not its outcome: it says island even though the show
    // failed.
    EXPECT_EQ(app->window_state().where(), kWhereIsland);
    EXPECT_EQ(host->diagnostics(), Strings{"ambrel-desktop: island shown"});
}

TEST_F(IslandCommands, DoesNothingWithoutTheWindow) {
    // This host has no window, so there is nothing to form or show and the state must stay hidden.
    const auto bare = std::make_shared<App>(std::make_shared<host::FakeHost>());
    set_island_size(*bare, 200, 30);
    EXPECT_EQ(bare->window_state().where(), kWhereHidden);
}

TEST_F(IslandCommands, HidesTheIslandOnlyInTheTrayStyle) {
    // Hiding needs both the tray style and the island in the window. Each of the other rows breaks
    // one of the two and must change nothing.
    const struct {
        std::uint8_t style;
        std::uint8_t where;
        bool hides;
    } cases[] = {
        {kStyleTray, kWhereIsland, true},
        {kStyleTray, kWhereMessenger, false},
        {kStyleTray, kWhereHidden, false},
        {kStyleNotch, kWhereIsland, false},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        set_style_now(c.style);
        set_where_now(c.where);
        // Clearing the operations is not relied on to clear the diagnostics, so each row compares
        // their number before and after.
        const auto lines = host->diagnostics().size();
        hide_island(*app);
        EXPECT_EQ(host->op_texts("ambrel."), c.hides ? Strings{"ambrel.hide"} : Strings{}) << int(c.where);
        EXPECT_EQ(app->window_state().where(), c.hides ? kWhereHidden : c.where);
        EXPECT_EQ(host->diagnostics().size(), lines + (c.hides ? 1 : 0));
    }
    // Only the first row hides anything, so its line must still be the last one written.
    EXPECT_EQ(host->diagnostics().back(), "ambrel-desktop: island hidden");
}

TEST_F(IslandCommands, HidingWithoutTheWindowStillClearsWhere) {
    auto bare_host = std::make_shared<host::FakeHost>();
    const auto bare = std::make_shared<App>(bare_host);
    // Set directly, because set_island_size leaves the state alone when there is no window. Unlike
    // showing, hiding still resets the state and writes its line in that case.
    set_where(*bare, kWhereIsland);
    hide_island(*bare);
    EXPECT_EQ(bare->window_state().where(), kWhereHidden);
    EXPECT_EQ(bare_host->diagnostics(), Strings{"ambrel-desktop: island hidden"});
}

}  // namespace
}  // namespace ambrel
