// Choosing the messenger window's place: the default on a monitor, the test point, and where candidates come from.
#include "messenger/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell_fixture.h"

namespace ambrel::messenger {
namespace {

TEST(DefaultPlace, CentresTheDefaultSizeInTheWorkArea) {
    const struct {
        host::Monitor monitor;
        Place place;
    } cases[] = {
        {monitor_at(0, 0, 1920, 1040), {480, 180, 960, 680, false}},
        {monitor_at(0, 0, 2560, 1392, 1.5), {560, 186, 1440, 1020, false}},
        {monitor_at(0, 0, 1366, 728), {203, 36, 960, 655, false}},        // 0.9 of the height: 655.2
        {monitor_at(0, 0, 1280, 680, 1.5), {64, -20, 1152, 720, false}},  // the minimum wins, above the area
        {monitor_at(0, 0, 1961, 1040), {501, 180, 960, 680, false}},      // 500.5 rounds away from zero
        {monitor_at(0, 0, 1920, 439), {480, -21, 960, 480, false}},       // -20.5 rounds away from zero
        {monitor_at(-1920, 0, 1920, 1040), {-1440, 180, 960, 680, false}},
        {monitor_at(100, 50, 300, 400), {70, 10, 360, 480, false}},  // smaller than the minimum
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_place(c.monitor), c.place)
            << c.monitor.work_area.size.width << "x" << c.monitor.work_area.size.height << " at scale "
            << c.monitor.scale_factor;
    }
    EXPECT_EQ(default_place(std::nullopt), (Place{0, 0, 960, 680, false}));
}

TEST(DefaultPlace, ABrokenMonitorReportStillGivesAWindowThatCanExist) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto max = std::numeric_limits<std::uint32_t>::max();
    const host::Monitor monitors[] = {
        monitor_at(0, 0, 1920, 1080, 1e12),
        monitor_at(0, 0, 1920, 1080, nan),
        monitor_at(0, 0, 1920, 1080, -2),
        monitor_at(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), max, max),
        monitor_at(std::numeric_limits<std::int32_t>::min(), 0, 0, 0, 1e300),
    };
    for (const auto& monitor : monitors) {
        const Place place = default_place(monitor);
        EXPECT_GE(place.width, 1u) << monitor.scale_factor;
        EXPECT_LE(place.width, kMaxWindowSide) << monitor.scale_factor;
        EXPECT_GE(place.height, 1u) << monitor.scale_factor;
        EXPECT_LE(place.height, kMaxWindowSide) << monitor.scale_factor;
    }
    // Far out at the positive edge the position saturates instead of wrapping round to the far left.
    EXPECT_EQ(default_place(monitor_at(std::numeric_limits<std::int32_t>::max() - 10, 0, 1920, 1040)).x,
              std::numeric_limits<std::int32_t>::max());
}

TEST(OnSomeMonitor, TestsTheMiddleOfTheTopEdgeEightPixelsDown) {
    const std::vector<host::Monitor> one{monitor_at(0, 0, 1920, 1040)};
    const std::vector<host::Monitor> two{monitor_at(0, 0, 1920, 1040), monitor_at(-1920, 0, 1920, 1040)};
    const struct {
        Place place;
        const std::vector<host::Monitor>& monitors;
        bool on;
    } cases[] = {
        {{480, 180, 960, 680, false}, one, true},
        {{480, -8, 960, 680, false}, one, true},     // test point on the top row
        {{480, -9, 960, 680, false}, one, false},    // one pixel above
        {{1440, 100, 960, 680, false}, one, false},  // test point x = 1920, the right edge, is outside
        {{1439, 100, 960, 680, false}, one, true},
        {{480, 1032, 960, 680, false}, one, false},  // test point y = 1040, the bottom edge, is outside
        {{480, 1031, 960, 680, false}, one, true},
        {{-480, 100, 960, 680, false}, one, true},  // the left half off-screen, the test point at 0
        {{-481, 100, 960, 680, false}, one, false},
        {{-1440, 100, 960, 680, false}, one, false},
        {{-1440, 100, 960, 680, false}, two, true},  // on the monitor left of the primary
        {{480, 180, 960, 680, false}, {}, false},
        // Sums past the 32-bit range neither wrap into a monitor nor crash.
        {{std::numeric_limits<std::int32_t>::max(), 0, 4000, 680, false}, one, false},
        {{0, std::numeric_limits<std::int32_t>::max(), 960, 680, false}, one, false},
        {{-10, 100, 0xFFFFFFFFu, 680, false}, one, false},  // the width read as signed: -1, halved to 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(on_some_monitor(c.place, c.monitors), c.on)
            << c.place.x << "," << c.place.y << " " << c.place.width << " on " << c.monitors.size();
    }
}

class ChoosePlace : public ShellTest {};

TEST_F(ChoosePlace, TakesTheRememberedPlaceBeforeTheFile) {
    host->set_monitors(std::vector{monitor_at(0, 0, 1920, 1040)});
    host->set_file("/fake/app-data/window-place", R"({"x":10,"y":10,"width":800,"height":600,"maximized":true})");
    messenger->place = Place{20, 20, 700, 500, false};
    EXPECT_EQ(choose_place(*app), (Place{20, 20, 700, 500, false}));
    EXPECT_TRUE(host->op_texts("read_file").empty());
    messenger->place.reset();
    EXPECT_EQ(choose_place(*app), (Place{10, 10, 800, 600, true}));
}

TEST_F(ChoosePlace, FallsBackToTheDefaultOnThePrimaryOrTheFirstMonitor) {
    const auto primary = monitor_at(1920, 0, 2560, 1392, 1.5);
    const auto first = monitor_at(0, 0, 1920, 1040);
    const struct {
        std::optional<std::string> file;
        std::optional<host::Monitor> primary;
        std::optional<std::vector<host::Monitor>> monitors;
        Place place;
    } cases[] = {
        {std::nullopt, primary, std::vector{first, primary}, {2480, 186, 1440, 1020, false}},
        {"{\"x\":-5000,\"y\":0,\"width\":800,\"height\":600,\"maximized\":false}",
         primary,
         std::vector{first, primary},
         {2480, 186, 1440, 1020, false}},  // on no monitor any more
        {"{\"x\":10,\"y\":10,\"width\":0,\"height\":600,\"maximized\":false}",
         std::nullopt,
         std::vector{first, primary},
         {480, 180, 960, 680, false}},  // damaged; no primary: the first listed
        {"{\"x\":10,\"y\":10,\"width\":800,\"height\":600}",
         std::nullopt,
         std::vector{first},
         {480, 180, 960, 680, false}},
        {"not json", std::nullopt, std::vector<host::Monitor>{}, {0, 0, 960, 680, false}},
        {"[10,10,800,600,false]", std::nullopt, std::nullopt, {0, 0, 960, 680, false}},  // monitors fail
        {"[10,10,800,600,false]", primary, std::nullopt, {2480, 186, 1440, 1020, false}},
        {"[10,10,800,600,false]", std::nullopt, std::vector{first}, {10, 10, 800, 600, false}},
    };
    for (const auto& c : cases) {
        host->set_file("/fake/app-data/window-place", c.file);
        host->set_primary_monitor(c.primary);
        host->set_monitors(c.monitors);
        EXPECT_EQ(choose_place(*app), c.place) << c.file.value_or("(no file)");
    }
}

TEST_F(ChoosePlace, WithoutAnAppDataFolderTheDefaultIsUsed) {
    host->set_app_data_dir(std::nullopt);
    host->set_file("/fake/app-data/window-place", "[10,10,800,600,false]");
    host->set_primary_monitor(monitor_at(0, 0, 1920, 1040));
    EXPECT_EQ(choose_place(*app), (Place{480, 180, 960, 680, false}));
}

}  // namespace
}  // namespace ambrel::messenger
