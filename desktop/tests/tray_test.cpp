// The tray: its menu as built, every item's action, which icon events open the program, and the glow's pixels.
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "messenger/messenger_window.h"
#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_file_watcher.h"
#include "platform/fake_input_monitor.h"
#include "shell_fixture.h"
#include "tracker.h"
#include "tray/render_tray_icon.h"
#include "tray/tray_logo.h"
#include "wiring/quit.h"

namespace ambrel::tray {
namespace {

using host::TrayIconEvent;

// Builds the tray on a fake host and plays the user: menu and icon events go in, and the recorded
// operations, the window's state and the sent page events are read back. Launch at login and
// updates sit behind hooks that the fixture replaces with flags and records, while quitting uses
// the real quit_program. Each test has to call build_tray before it sends an event. The last part
// leaves the tray aside and checks the icon's pixels against the glow's geometry.
class TrayTest : public ShellTest {
protected:
    TrayTest() {
        host->hold_threads(true);
        host->set_monitors(std::vector{monitor_at(0, 0, 1920, 1040)});
        // login_on plays the part of the system's own setting, and the menu's check mark must
        // follow it.
        hooks.launch_at_login_enabled = [this](const App&) { return login_on; };
        hooks.set_launch_at_login = [this](const App&, bool on) {
            // Recorded before the refusal below, so that an attempt that fails is visible too.
            host->record(std::string("set_launch_at_login ") + (on ? "true" : "false"));
            if (!login_writable) return false;
            login_on = on;
            return true;
        };
        // Records the item's id, which proves that the update side is given the update item and
        // not another one.
        hooks.start_updates = [this](const AppHandle&, std::shared_ptr<host::MenuItem> item) {
            host->record("start_updates " + item->id());
        };
        hooks.check_or_install_update = [this](const AppHandle&) { host->record("check_or_install_update"); };
        hooks.quit = quit_program;
    }

    std::vector<std::string> menu_texts() const {
        std::vector<std::string> texts;
        for (const auto& item : host->menu()->items()) {
            texts.push_back(static_cast<host::FakeMenuItem&>(*item).params().text);
        }
        return texts;
    }

    bool login_checked() const {
        for (const auto& item : host->menu()->items()) {
            const auto params = static_cast<host::FakeMenuItem&>(*item).params();
            // Only the login item is asked for its check mark. The value is optional, and value()
            // throws if the item was made without one.
            if (params.id == "login") return params.checked.value();
        }
        ADD_FAILURE() << "no login item";
        return false;
    }

    std::shared_ptr<host::FakeWindow> window = add_window();
    bool login_on = true;
    bool login_writable = true;
    TrayHooks hooks;
};

TEST_F(TrayTest, BuildsTheMenuInItsOrderWithTheUpdateItemOnlyWithTheUpdater) {
    ASSERT_TRUE(build_tray(app, true, hooks).ok());
    EXPECT_EQ(menu_texts(),
              (std::vector<std::string>{"Open Ambrel", "Open at login", "Check for updates", "Quit Ambrel"}));
    EXPECT_EQ(host->op_texts("menu.append"), (std::vector<std::string>{"menu.append show", "menu.append login",
                                                                       "menu.append update", "menu.append quit"}));
    const auto ops = host->op_texts();
    // A text that was never recorded gets the index behind the last operation, so a start_updates
    // that did not happen fails the first comparison below.
    const auto at = [&](const std::string& text) { return std::find(ops.begin(), ops.end(), text) - ops.begin(); };
    // The update side gets its item before the item joins the menu, but after the login item is in
    // place.
    EXPECT_LT(at("start_updates update"), at("menu.append update"));
    EXPECT_GT(at("start_updates update"), at("menu.append login"));
    EXPECT_TRUE(login_checked());

    const auto params = host->tray(kTrayId)->params();
    EXPECT_EQ(params.tooltip, "Ambrel");
    // A left click is left to the program, which opens the window; the menu must not come up on
    // it.
    EXPECT_FALSE(params.menu_on_left_click);
    ASSERT_TRUE(params.icon);
    EXPECT_EQ(*params.icon, decode_png(tray_logo_png()));
}

TEST_F(TrayTest, WithoutTheUpdaterTheMenuHasThreeItems) {
    login_on = false;
    ASSERT_TRUE(build_tray(app, false, hooks).ok());
    EXPECT_EQ(menu_texts(), (std::vector<std::string>{"Open Ambrel", "Open at login", "Quit Ambrel"}));
    EXPECT_TRUE(host->op_texts("start_updates").empty());
    EXPECT_FALSE(login_checked());
}

TEST_F(TrayTest, AHostFailureEndsTheConstructionWithItsError) {
    // Each host call that the construction needs fails in turn, and the error has to carry the
    // name of the call that failed.
    for (const std::string failure : {"create_menu_item", "create_menu", "menu.append", "build_tray"}) {
        host->fail(failure);
        const auto status = build_tray(app, true, hooks);
        EXPECT_FALSE(status.ok()) << failure;
        if (!status.ok()) {
            EXPECT_NE(status.error().message.find(failure), std::string::npos);
        }
        // Cleared again, so that the next round stops at its own failure and not at this one.
        host->fail(failure, false);
    }
}

TEST_F(TrayTest, OnlyAReleasedLeftClickOpensTheProgram) {
    ASSERT_TRUE(build_tray(app, false, hooks).ok());
    using K = TrayIconEvent::Kind;
    using B = TrayIconEvent::Button;
    using S = TrayIconEvent::ButtonState;
    // Each event differs from the one that opens the program in its kind, its button or its state.
    // The press is left out so that one click does not act twice, and a double click adds nothing
    // of its own.
    const TrayIconEvent nothing[] = {
        {K::click, B::left, S::down}, {K::click, B::right, S::up},       {K::click, B::right, S::down},
        {K::click, B::middle, S::up}, {K::double_click, B::left, S::up}, {K::enter, B::left, S::up},
        {K::move, B::left, S::up},    {K::leave, B::left, S::up},
    };
    for (const auto& event : nothing) host->tray_event(event);
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    // Checked besides the hidden window, because in the notch style opening would show up as a
    // sent event instead.
    EXPECT_TRUE(sent().empty());
    host->tray_event({K::click, B::left, S::up});
    EXPECT_EQ(app->window_state().where(), kWhereMessenger);
}

TEST_F(TrayTest, OpenShowsTheMessengerOrSignalsTheIslandByStyle) {
    ASSERT_TRUE(build_tray(app, false, hooks).ok());
    // The style changes after the tray was built, so the action must read it at each click and not
    // keep the one from the construction.
    set_style(kStyleNotch);
    host->menu_event("show");
    // In the notch style the page is told to open, with null as the payload, and the window's
    // state is left alone.
    EXPECT_EQ(sent(), std::vector<std::string>{"kestrune://open null"});
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    set_style(kStyleTray);
    host->menu_event("show");
    EXPECT_EQ(app->window_state().where(), kWhereMessenger);
}

TEST_F(TrayTest, OpenAtLoginShowsWhatTheSystemHoldsAfterTheToggle) {
    ASSERT_TRUE(build_tray(app, false, hooks).ok());
    // The setting starts as on, so the first click asks for off and the second for on again.
    host->menu_event("login");
    EXPECT_FALSE(login_on);
    EXPECT_FALSE(login_checked());
    host->menu_event("login");
    EXPECT_TRUE(login_checked());

    // From here the system refuses the change. The hook still records the request, as the third
    // entry, but the check mark must show what the system holds and not what was asked for.
    login_writable = false;
    host->menu_event("login");
    EXPECT_TRUE(login_on);
    EXPECT_TRUE(login_checked());  // the old state stays
    EXPECT_EQ(host->op_texts("set_launch_at_login"),
              (std::vector<std::string>{"set_launch_at_login false", "set_launch_at_login true",
                                        "set_launch_at_login false"}));

    // The other way round: the setting can be changed but the mark cannot. The change has to go
    // through all the same.
    host->fail("menu.login.set_checked");
    login_writable = true;
    host->menu_event("login");  // a check mark that cannot be set is ignored
    EXPECT_FALSE(login_on);
}

TEST_F(TrayTest, UpdateRunsTheUpdateActionAndUnknownIdsDoNothing) {
    ASSERT_TRUE(build_tray(app, true, hooks).ok());
    host->clear_ops();
    // Near misses of the real ids: another case, a trailing blank, one letter more and one less.
    // Ids are compared exactly, so none may cause an operation.
    for (const char* id : {"Show", "quit ", "", "updates", "logi"}) host->menu_event(id);
    EXPECT_TRUE(host->ops().empty());
    host->menu_event("update");
    EXPECT_EQ(host->op_texts(), std::vector<std::string>{"check_or_install_update"});
}

TEST_F(TrayTest, QuitStopsTheTrackerSavesAShownWindowsPlaceAndExits) {
    platform::FakeWatcherHub hub;
    const auto clock = std::make_shared<platform::FakeClock>();
    platform::Services services{std::make_shared<platform::FakeFileSystem>(clock.get()), hub.factory(), clock, clock,
                                std::make_shared<platform::FakeInputMonitor>()};
    // A real tracker on fake services, so that quitting has a running thread to end.
    const auto tracker = tracker_new(
        TrackerOptions{.home = "/h"}, [](ActivitySnapshot) {}, services);
    tracker_start(*tracker);
    // Quitting looks for the tracker among the app's states; one that was not handed over here
    // would go on running.
    app->manage(tracker);
    ASSERT_TRUE(build_tray(app, false, hooks).ok());
    // The place is saved only for a window that is showing, so it has to be shown before the quit.
    messenger::show_messenger(app);
    host->clear_ops();

    host->menu_event("quit");
    EXPECT_EQ(hub.alive(), 0u);  // the tracker's thread has ended and released its watcher
    const std::string place_file = (std::filesystem::path("/fake/app-data") / "window-place").string();
    EXPECT_EQ(host->op_texts("write_file"), std::vector<std::string>{"write_file " + place_file});
    EXPECT_EQ(host->op_texts().back(), "exit 0");
    EXPECT_EQ(host->exit_code(), 0);
}

// No tracker was handed to the app here either, so quitting must also get to its exit with nothing
// to stop.
TEST_F(TrayTest, QuitWithTheWindowHiddenWritesNoPlace) {
    ASSERT_TRUE(build_tray(app, false, hooks).ok());
    host->menu_event("quit");
    EXPECT_TRUE(host->op_texts("write_file").empty());
    EXPECT_EQ(host->exit_code(), 0);
}

// The glow's geometry on a 32 x 32 image: the dot of radius 0.21 w and a ring of 0.07 w touching the right and
// bottom edges, centre about (23.04, 23.04).
double distance_to_dot(std::uint32_t x, std::uint32_t y) { return std::hypot(x + 0.5 - 23.04, y + 0.5 - 23.04); }

host::TrayImage filled(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    host::TrayImage image{{}, 32, 32};
    for (int i = 0; i < 32 * 32; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
    return image;
}

// Rows follow one another with four bytes to a pixel: (31, 23) starts at 4 x (23 x 32 + 31) =
// 3068. The coordinates have to lie inside the image.
host::Rgba pixel(const host::TrayImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = &image.rgba[4 * (y * image.width + x)];
    return {p[0], p[1], p[2], p[3]};
}

TEST(RenderTrayIcon, AnythingButTheFourGlowWordsGivesTheLogoAsDecoded) {
    const auto logo = decode_png(tray_logo_png());
    ASSERT_EQ(logo.width, 32u);
    ASSERT_EQ(logo.height, 32u);
    ASSERT_EQ(logo.rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(render_tray_icon(std::nullopt), logo);
    // The words are compared exactly, so another case, a blank or one more letter gives the plain
    // logo, the same as no word at all.
    for (const char* glow : {"", "Burning", "burning ", " ember", "WAITING", "firstt", "glow"}) {
        EXPECT_EQ(render_tray_icon(glow), logo) << glow;
    }
    for (const char* glow : {"waiting", "first", "burning", "ember"}) EXPECT_NE(render_tray_icon(glow), logo) << glow;
}

TEST(RenderTrayIcon, PaintsTheDotInItsColourInsideADarkRing) {
    const struct {
        const char* glow;
        host::Rgba colour;
    } glows[] = {
        {"waiting", {90, 176, 255, 255}},
        {"first", {255, 214, 10, 255}},
        {"burning", {255, 69, 58, 255}},
        {"ember", {158, 52, 44, 255}},
    };
    for (const auto& glow : glows) {
        // A clear, a solid and a half-clear ground: the dot and the ring must look the same on all
        // three, while the pixels outside keep whichever was there.
        for (const auto& before : {filled(0, 0, 0, 0), filled(255, 255, 255, 255), filled(10, 200, 30, 128)}) {
            const auto after = paint_glow(before, glow.glow);
            for (std::uint32_t y = 0; y < 32; ++y) {
                for (std::uint32_t x = 0; x < 32; ++x) {
                    const double d = distance_to_dot(x, y);
                    const auto old = pixel(before, x, y);
                    const auto now = pixel(after, x, y);
                    // The radii are 0.28 x 32 = 8.96 outside and 0.21 x 32 = 6.72 for the dot. An
                    // edge fades over half a pixel to each side, so from 9.46 on nothing is
                    // painted; (0, 0), at about 31.9, is such a pixel. The extra 0.001 keeps
                    // rounding from deciding a pixel right on the limit.
                    if (d >= 8.96 + 0.5 + 1e-3) {
                        EXPECT_EQ(now, old) << glow.glow << " at " << x << "," << y;
                    } else if (d <= 6.72 - 0.5 - 1e-3) {
                        // Up to about 6.22 the dot covers the pixel fully, so its colour replaces
                        // the ground instead of mixing with it. Pixel (23, 23), at about 0.65, is
                        // one of these.
                        EXPECT_EQ(now, glow.colour) << glow.glow << " at " << x << "," << y;
                    } else if (d >= 6.72 + 0.5 + 1e-3 && d <= 8.96 - 0.5 - 1e-3) {
                        // Between about 7.22 and 8.46 neither edge reaches the pixel, which leaves
                        // the ring's solid black.
                        EXPECT_EQ(now, (host::Rgba{0, 0, 0, 255})) << glow.glow << " at " << x << "," << y;
                    } else {
                        // In the two fading bands only a general rule is checked, that painting
                        // never makes a pixel more transparent. The exact mixtures are worked out
                        // in the next test.
                        EXPECT_GE(now.alpha, old.alpha) << glow.glow << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Coverage is the radius minus the distance plus 0.5, held between 0 and 1. The outer one, with
// 8.96, says how much of the pixel is painted at all; the inner one, with 6.72, how much of the
// paint is the glow's colour rather than black. The pixels are chosen so that each edge is met
// alone.
TEST(RenderTrayIcon, EdgePixelsBlendByTheOuterAndInnerCoverage) {
    // (31, 23): d = 8.4725, outer = 0.9875, inner = 0, so white fades to 255 x 0.0125 = 3.19.
    EXPECT_EQ(pixel(paint_glow(filled(255, 255, 255, 255), "burning"), 31, 23), (host::Rgba{3, 3, 3, 255}));
    // (23, 30): dy = 7.46, d = 7.4743; outer = 1, inner = 6.72 - 7.4743 + 0.5 < 0.
    EXPECT_EQ(pixel(paint_glow(filled(0, 0, 0, 0), "first"), 23, 30), (host::Rgba{0, 0, 0, 255}));
    // (29, 23): d = 6.4764, outer = 1, inner = 0.7436: red 255 x 0.7436 = 189.6, green 51.3, blue 43.1.
    EXPECT_EQ(pixel(paint_glow(filled(0, 0, 0, 0), "burning"), 29, 23), (host::Rgba{190, 51, 43, 255}));
    // (31, 26): d = 9.1402, outer = 0.3198: alpha round(81.55) over 0, the colour stays black.
    EXPECT_EQ(pixel(paint_glow(filled(0, 0, 0, 0), "ember"), 31, 26), (host::Rgba{0, 0, 0, 82}));
    // Over an opaque pixel the alpha stays, the colour fades by 1 - outer: 200 x 0.6802 = 136.04.
    EXPECT_EQ(pixel(paint_glow(filled(200, 200, 200, 255), "ember"), 31, 26), (host::Rgba{136, 136, 136, 255}));
}

TEST(RenderTrayIcon, AnEmptyImageComesBackUnchanged) {
    // One side is zero and the other is not, so there are no bytes behind the image and no pixel
    // may be read or written.
    const host::TrayImage empty{{}, 0, 32};
    EXPECT_EQ(paint_glow(empty, "burning"), empty);
}

}  // namespace
}  // namespace ambrel::tray
