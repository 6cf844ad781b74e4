// Launch at login on the fake host: the first-start rule, later starts, the toggle and the argument scan.
#include "wiring/launch_at_login.h"

#include <gtest/gtest.h>

#include "host/fake_host.h"

namespace ambrel {
namespace {

// Drives the launch-at-login functions against a fake host that records operations and fails a
// named one until told otherwise. Tests prepare the arguments, marker file or autostart entry, run
// a start or the toggle, then check the recorded operations and the marker. The marker separates a
// first start, which turns the entry on, from later ones, which only refresh an entry that exists.
// The host is declared before the app because the app is built from it.
class LaunchAtLoginTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the app still exists while the host shuts down.
    ~LaunchAtLoginTest() override { host->shutdown(); }
    bool marker_written() const {
        return host->file(std::filesystem::path("/fake/app-data") / kLoginMarker).has_value();
    }

    const std::shared_ptr<host::FakeHost> host = std::make_shared<host::FakeHost>();
    App app{host};
};

TEST_F(LaunchAtLoginTest, TheFirstStartTurnsItOnAndWritesTheMarker) {
    host->set_arguments({"/opt/Ambrel App/ambrel"});
    launch_at_login_at_start(app);
    EXPECT_EQ(host->op_texts("set_autostart"),
              std::vector<std::string>{"set_autostart \"/opt/Ambrel App/ambrel\" --autostart"});
    EXPECT_TRUE(marker_written());
    EXPECT_EQ(*host->file(std::filesystem::path("/fake/app-data") / kLoginMarker), "");
    EXPECT_TRUE(launch_at_login_enabled(app));
}

TEST_F(LaunchAtLoginTest, AFailedFirstStartWritesNoMarkerAndTheNextStartTriesAgain) {
    // Each round breaks one operation. Without a marker the next start still counts as the first,
    // which is why the start after the loop can turn the entry on.
    for (const char* failing : {"set_autostart", "executable_path"}) {
        host->fail(failing);
        launch_at_login_at_start(app);
        EXPECT_FALSE(marker_written()) << failing;
        host->fail(failing, false);
    }
    launch_at_login_at_start(app);
    EXPECT_TRUE(marker_written());
    EXPECT_TRUE(launch_at_login_enabled(app));
}

TEST_F(LaunchAtLoginTest, LaterStartsKeepTheUsersChoice) {
    host->set_file(std::filesystem::path("/fake/app-data") / kLoginMarker, "");
    // Turned off by the user (or hidden by the desktop, which reads as off): stays off.
    launch_at_login_at_start(app);
    EXPECT_TRUE(host->op_texts("set_autostart").empty());
    EXPECT_FALSE(launch_at_login_enabled(app));
    // On, from an old place: rewritten with the current path.
    host->set_autostart("\"/old/ambrel\" --autostart");
    host->set_arguments({"/new/ambrel"});
    launch_at_login_at_start(app);
    EXPECT_EQ(host->op_texts("set_autostart"), std::vector<std::string>{"set_autostart \"/new/ambrel\" --autostart"});
}

TEST_F(LaunchAtLoginTest, NothingHappensWithoutTheApplicationDataFolder) {
    host->set_app_data_dir(std::nullopt);
    launch_at_login_at_start(app);
    EXPECT_TRUE(host->ops().empty());
    EXPECT_FALSE(launch_at_login_enabled(app));
}

TEST_F(LaunchAtLoginTest, TurningOffSucceedsWhenNothingIsLeft) {
    EXPECT_TRUE(set_launch_at_login(app, false));  // there was none
    host->set_autostart("x");
    EXPECT_TRUE(set_launch_at_login(app, false));
    host->set_autostart("x");
    host->fail("remove_autostart");
    EXPECT_FALSE(set_launch_at_login(app, false));
}

TEST(QuoteArgument, KeepsThePathOneArgument) {
    // The result stands in double quotes, with a backslash before a quote, dollar, backtick or
    // backslash, and a percent sign doubled: 100% becomes 100%%.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/ambrel", "\"/usr/bin/ambrel\""},
        {"/opt/My Apps/ambrel", "\"/opt/My Apps/ambrel\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a$HOME`x`\\b", "\"/a\\$HOME\\`x\\`\\\\b\""},
        {"/100%/ambrel", "\"/100%%/ambrel\""},
    };
    for (const auto& [path, quoted] : cases) EXPECT_EQ(quote_argument(path), quoted) << path;
}

TEST(HasAutostartArg, MatchesTheWholeArgumentAnywhere) {
    // The length 12 in the last case keeps the zero byte after the eleven characters of
    // --autostart, so a comparison that stopped at the zero byte would wrongly match.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/usr/bin/ambrel", "--autostart"}, true},
        {{"/usr/bin/ambrel", "x", "--autostart", "y"}, true},
        {{"--autostart"}, true},
        {{"/usr/bin/ambrel"}, false},
        {{}, false},
        {{"/usr/bin/ambrel", "--Autostart"}, false},
        {{"/usr/bin/ambrel", "autostart"}, false},
        {{"/usr/bin/ambrel", "--autostart=1"}, false},
        {{"/usr/bin/ambrel", "--autostart "}, false},
        {{"/usr/bin/ambrel", std::string("--autostart\0", 12)}, false},
    };
    for (const auto& [arguments, found] : cases) EXPECT_EQ(has_autostart_arg(arguments), found) << arguments.size();
}

}  // namespace
}  // namespace ambrel
