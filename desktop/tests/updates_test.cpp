// The update loop on the fake host: its timing, the tray item's texts, installing when idle or asked.
#include "updates/updates.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "host/fake_updater.h"
#include "shell_fixture.h"

namespace ambrel::updates {
namespace {

using namespace std::chrono_literals;

// Drives the update code against a fake host and a fake updater, with no real waiting or
// downloading. A test sets what the check, the download or the install will report, then either
// advances the fake time for the loop or calls one step directly. The host records operations as
// texts, and the tests judge by these, by the diagnostics and by whether an update is pending. The
// steps work on a PendingUpdate managed by the app and do nothing without one.
host::Result<std::optional<host::Update>> release(const char* version) {
    return std::optional<host::Update>(host::Update{version, "https://u.test/setup", "sig"});
}

class UpdatesTest : public ShellTest {
protected:
    UpdatesTest() {
        host->set_updater(updater);
        updater->set_download(std::vector<std::uint8_t>(3, 7));
        item = *host->create_menu_item({"update", "Check for updates", std::nullopt});
        // Drops the record of creating the menu item, so the tests see only what the update code
        // does.
        host->clear_ops();
    }

    // Registers the update side without starting its loop.
    void make_pending_state() {
        auto state = std::make_shared<PendingUpdate>();
        state->item = item;
        app->manage(state);
    }
    // Gives the menu item's texts in the order they were set, with the operation's prefix cut off:
    // "menu.update.set_text Check for updates" becomes "Check for updates".
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& op : host->op_texts(kSetText)) out.push_back(op.substr(kSetText.size()));
        return out;
    }
    static constexpr std::string_view kSetText = "menu.update.set_text ";
    // A check as the loop's or the item's thread runs it: off the UI thread.
    static void check_off_ui(const AppHandle& app, bool manual) {
        // The join means the check is finished on return, so the tests can look at its results
        // without settling the host.
        std::thread([&] { update_check_once(app, manual); }).join();
    }
    std::vector<std::string> asked() const { return host->op_texts("updater."); }

    const std::shared_ptr<host::FakeUpdater> updater = std::make_shared<host::FakeUpdater>(*host);
    std::shared_ptr<host::MenuItem> item;
};

TEST_F(UpdatesTest, TheLoopChecksAtOnceThenAfterEvery360Ticks) {
    start_update_loop(app, item);
    host->settle();
    EXPECT_EQ(asked(), std::vector<std::string>{"updater.check"});
    // The loop sleeps a minute at a time and not until the next check, because a waiting update is
    // held against the idle time on these ticks.
    EXPECT_EQ(host->op_texts("sleep").front(), "sleep 60000ms");
    // 359 advances leave the count at one and the 360th brings the second check, so checks lie 360
    // x 60 s = 6 hours apart.
    for (int tick = 1; tick < 360; ++tick) host->advance(60s);
    EXPECT_EQ(asked().size(), 1u);
    host->advance(60s);
    EXPECT_EQ(asked().size(), 2u);
    for (int tick = 0; tick < 360; ++tick) host->advance(60s);
    EXPECT_EQ(asked().size(), 3u);
}

// Manual and automatic checks differ only when no release comes back. A failed manual check says
// so on the item, while a failed automatic one leaves the text alone and only writes the
// diagnostic. Once a release is found, both set the same texts, and a refused download puts the
// item back to "Check for updates" with nothing pending.
TEST_F(UpdatesTest, EachOutcomeSetsItsTexts) {
    using Check = host::Result<std::optional<host::Update>>;
    using Download = host::Result<std::vector<std::uint8_t>>;
    const Check failed = host::Error{"offline"};
    const Check none = std::optional<host::Update>();
    const Check found = release("0.4.0");
    const Download download_ok = std::vector<std::uint8_t>(3, 7);
    const Download download_fails = host::Error{"the signature does not match the file"};
    struct Case {
        const char* what;
        bool manual;
        Check check;
        Download download;
        std::vector<std::string> texts;
        std::vector<std::string> diagnostics;
        bool pending;
    };
    const Case cases[] = {
        {"manual, check fails",
         true,
         failed,
         download_ok,
         {"Couldn't check for updates"},
         {"ambrel-desktop: update check failed: offline"},
         false},
        {"automatic, check fails",
         false,
         failed,
         download_ok,
         {},
         {"ambrel-desktop: update check failed: offline"},
         false},
        {"manual, nothing new", true, none, download_ok, {"Ambrel 1.2.3 is up to date"}, {}, false},
        {"automatic, nothing new", false, none, download_ok, {"Check for updates"}, {}, false},
        {"manual, downloaded",
         true,
         found,
         download_ok,
         {"Downloading Ambrel 0.4.0\u2026", "Restart to update to 0.4.0"},
         {},
         true},
        {"automatic, downloaded",
         false,
         found,
         download_ok,
         {"Downloading Ambrel 0.4.0\u2026", "Restart to update to 0.4.0"},
         {},
         true},
        {"manual, download refused",
         true,
         found,
         download_fails,
         {"Downloading Ambrel 0.4.0\u2026", "Check for updates"},
         {"ambrel-desktop: update download failed: the signature does not match the file"},
         false},
        {"automatic, download refused",
         false,
         found,
         download_fails,
         {"Downloading Ambrel 0.4.0\u2026", "Check for updates"},
         {"ambrel-desktop: update download failed: the signature does not match the file"},
         false},
    };
    for (const auto& c : cases) {
        ShellTest::host->clear_ops();
        // Each case gets its own App and state, because an update left pending by an earlier case
        // would stop the next check.
        auto fresh = std::make_shared<App>(host);
        auto state = std::make_shared<PendingUpdate>();
        state->item = item;
        fresh->manage(state);
        updater->set_check(c.check);
        updater->set_download(c.download);
        // Diagnostics pile up over the cases, so only those added after this count are compared.
        const auto before = host->diagnostics().size();
        check_off_ui(fresh, c.manual);
        EXPECT_EQ(texts(), c.texts) << c.what;
        auto diagnostics = host->diagnostics();
        EXPECT_EQ(std::vector<std::string>(diagnostics.begin() + static_cast<long>(before), diagnostics.end()),
                  c.diagnostics)
            << c.what;
        EXPECT_EQ(update_pending(*fresh), c.pending) << c.what;
    }
}

// The limit is strict: at exactly 600000 ms of idle time the update stays pending, and one
// millisecond more lets the next tick install it.
TEST_F(UpdatesTest, InstallsOnlyWhenIdleForMoreThanTenMinutes) {
    updater->set_check(release("0.4.0"));
    host->set_idle(600'000ms);
    start_update_loop(app, item);
    host->settle();
    ASSERT_TRUE(update_pending(*app));
    host->advance(60s);
    EXPECT_TRUE(host->op_texts("updater.install").empty());
    host->set_idle(600'001ms);
    host->advance(60s);
    // The trailing 3 matches the three bytes that the fixture sets as the download.
    EXPECT_EQ(host->op_texts("updater.install"), std::vector<std::string>{"updater.install 0.4.0 3"});
    EXPECT_FALSE(update_pending(*app));
    // The restart is handed to the UI thread.
    EXPECT_TRUE(host->op_texts("restart").empty());
    host->run_posted();
    EXPECT_EQ(host->op_texts("restart"), std::vector<std::string>{"restart"});
}

// An unknown idle time must not pass for a long one, or the program could restart under the user's
// hands. The update stays pending over all five ticks.
TEST_F(UpdatesTest, TheIdleTimeIsNotTakenWhenTheSystemCannotSayIt) {
    updater->set_check(release("0.4.0"));
    host->set_idle(std::nullopt);
    start_update_loop(app, item);
    host->settle();
    for (int tick = 0; tick < 5; ++tick) host->advance(60s);
    EXPECT_TRUE(host->op_texts("updater.install").empty());
    EXPECT_TRUE(update_pending(*app));
}

// While an update waits, neither kind of check asks the updater or touches the item's text.
// Choosing the item then installs the update instead of checking.
TEST_F(UpdatesTest, AWaitingUpdateStopsEveryCheckAndTheItemInstallsIt) {
    make_pending_state();
    updater->set_check(release("0.4.0"));
    check_off_ui(app, false);
    ASSERT_TRUE(update_pending(*app));
    // Forgets the check and download that made the update pending, so the empty lists below speak
    // only of the two later checks.
    host->clear_ops();
    check_off_ui(app, true);
    check_off_ui(app, false);
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(texts().empty());
    check_or_install_update(app);
    EXPECT_EQ(asked(), std::vector<std::string>{"updater.install 0.4.0 3"});
    EXPECT_EQ(host->op_texts("restart"), std::vector<std::string>{"restart"});  // on the UI thread at once
}

// The manual check runs on a thread of its own, so the host has to settle before its results can
// be read.
TEST_F(UpdatesTest, TheItemStartsAManualCheckWhenNothingWaits) {
    make_pending_state();
    check_or_install_update(app);
    host->settle();
    EXPECT_EQ(asked(), std::vector<std::string>{"updater.check"});
    EXPECT_EQ(texts(), std::vector<std::string>{"Ambrel 1.2.3 is up to date"});
    EXPECT_EQ(host->op_texts("spawn_thread"), std::vector<std::string>{"spawn_thread ambrel-update-check"});
}

// A failed install gives up the pending update and resets the item. If it stayed pending, it would
// block every later check, and the release could not be downloaded again.
TEST_F(UpdatesTest, AFailedInstallLeavesNothingPendingAndTheProgramRunning) {
    make_pending_state();
    updater->set_check(release("0.4.0"));
    updater->set_install(host::Status::failed("the installer would not start"));
    check_off_ui(app, false);
    host->clear_ops();
    install_pending_update(app);
    EXPECT_EQ(texts(), std::vector<std::string>{"Check for updates"});
    EXPECT_EQ(host->diagnostics().back(), "ambrel-desktop: update install failed: the installer would not start");
    EXPECT_FALSE(update_pending(*app));
    EXPECT_TRUE(host->op_texts("restart").empty());
    // The next check finds the release again and downloads it anew.
    check_off_ui(app, false);
    EXPECT_TRUE(update_pending(*app));
}

TEST_F(UpdatesTest, TheShownWindowsPlaceIsSavedBeforeTheInstallerRuns) {
    auto window = add_window();
    // The window has to be visible and the place has to be the messenger, so that there is a shown
    // window whose place can be saved.
    auto state = window->state();
    state.visible = true;
    window->set_state(state);
    set_where(*app, kWhereMessenger);
    messenger->place = Place{480, 180, 960, 680, false};  // as its showing left it
    make_pending_state();
    updater->set_check(release("0.4.0"));
    check_off_ui(app, false);
    host->clear_ops();
    install_pending_update(app);
    auto ops = host->op_texts();
    // Both searches run over the same recorded list, so the smaller iterator is the earlier
    // operation. The asserts come first because an end iterator would say nothing about the order.
    auto write =
        std::find_if(ops.begin(), ops.end(), [](const std::string& op) { return op.starts_with("write_file"); });
    auto install = std::find(ops.begin(), ops.end(), "updater.install 0.4.0 3");
    ASSERT_NE(write, ops.end());
    ASSERT_NE(install, ops.end());
    EXPECT_LT(write, install);
}

// The loop's thread and the item can both ask for the install. Whichever call comes first takes
// the update, and the other finds nothing pending, whatever order the two threads run in.
TEST_F(UpdatesTest, TwoCallersAtOnceInstallOnce) {
    make_pending_state();
    updater->set_check(release("0.4.0"));
    updater->set_install(host::Status::failed("stop here"));  // keeps the restart out of the picture
    check_off_ui(app, false);
    std::thread loop([this] { install_pending_update(app); });
    install_pending_update(app);
    loop.join();
    EXPECT_EQ(host->op_texts("updater.install").size(), 1u);
    EXPECT_FALSE(update_pending(*app));
}

// No PendingUpdate is managed here, and each call has to return without any operation on the host.
TEST_F(UpdatesTest, NothingHappensWithoutTheUpdateSide) {
    EXPECT_FALSE(update_pending(*app));
    install_pending_update(app);
    check_off_ui(app, true);
    EXPECT_TRUE(host->ops().empty());
}

// Here the state exists but holds no update, so there must be no install, no new text and no
// restart.
TEST_F(UpdatesTest, InstallingWithNothingPendingDoesNothing) {
    make_pending_state();
    install_pending_update(app);
    EXPECT_TRUE(host->ops().empty());
}

}  // namespace
}  // namespace ambrel::updates
