// Process start and the start-up step on the fake host: the order, the style's consequences, the window's page
// and scripts, the tracker's options, launch at login and the tray with or without the updater.
#include "wiring/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/fake_host.h"
#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_file_watcher.h"
#include "platform/fake_input_monitor.h"
#include "style/style.h"
#include "tracker.h"
#include "updates/updates.h"
#include "wiring/launch_at_login.h"

namespace ambrel {
namespace {

// Drives setup_app, and then the whole of run, against a fake host that records operations as
// text, and checks that record together with the window's parameters and the states placed in the
// app. Files, environment variables and arguments go onto the host first, because the start reads
// them during the call. Tests with a table of start-ups build a new host and app for each row.
// Where a tracker was started, it is stopped before its host shuts down.
const std::filesystem::path kAppData = "/fake/app-data";

// Holds one host, one app and one set of fake services for a single start. A test prepares the
// host, calls setup() once and then reads the results through the helpers.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        host->hold_threads(true);
        host->set_monitors(std::vector{host::Monitor{"", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0}});
        host->set_primary_monitor(host::Monitor{"", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0});
    }
    // The tracker goes first, so that it no longer works when the host shuts down. The lookup can
    // come back empty, as after a window that could not be built, hence the check.
    ~StartupTest() override {
        if (auto tracker = app->state<Tracker>()) tracker_stop(*tracker);
        host->shutdown();
    }

    // The updater is off unless a test asks for it. The one link scheme given here, "kestrune", is
    // the one the order test expects to see registered.
    StartupSettings settings(bool updater = false) { return {updater, {"kestrune"}, services}; }
    host::Status setup(bool updater = false) { return setup_app(app, settings(updater)); }
    std::vector<std::string> menu_ids() const {
        std::vector<std::string> ids;
        for (const auto& item : host->menu()->items()) ids.push_back(item->id());
        return ids;
    }
    bool shown() const { return !host->op_texts("ambrel.show").empty(); }
    // Keeps the order of the window's list, so a comparison with the result checks the order of
    // the scripts as well as their presence.
    std::vector<std::string> script_names() const {
        std::vector<std::string> names;
        for (const auto& script : host->window_spec(kWindowLabel).init_scripts) names.push_back(script.name);
        return names;
    }

    // The order of these members matters, since they are initialised from top to bottom: app is
    // made from host, and services takes the clock and a factory from hub. Destruction runs the
    // other way, so hub outlives services.
    const std::shared_ptr<host::FakeHost> host = std::make_shared<host::FakeHost>();
    const AppHandle app = std::make_shared<App>(host);
    platform::FakeWatcherHub hub;
    const std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    // The same fake clock fills both clock places and also drives the fake file system, so the
    // three cannot disagree about the time.
    platform::Services services{std::make_shared<platform::FakeFileSystem>(clock.get()), hub.factory(), clock, clock,
                                std::make_shared<platform::FakeInputMonitor>()};
};

TEST_F(StartupTest, StepsComeInTheirOrder) {
    // Asks for the updater, because two of the markers below, the update thread among them, come
    // only with it or stand around it in the order.
    ASSERT_TRUE(setup(true));
    // The operations that mark each step, in the order they must come.
    const std::vector<std::string> markers{
        "build_window ambrel",
        "stderr ambrel-desktop: window ready (tray)",
        "spawn_thread thread-1",  // the island watcher
        "spawn_thread thread-2",  // the away sampler, after the tracker
        "register_url_scheme kestrune",
        "current_links",
        "set_autostart \"/usr/bin/ambrel\" --autostart",
        "write_file /fake/app-data/open-at-login-set",
        "create_menu_item show",
        "spawn_thread ambrel-updates",
        "build_tray ambrel",
        "ambrel.show",
    };
    auto ops = host->op_texts();
    auto at = ops.begin();
    for (const auto& marker : markers) {
        // Each search starts behind the previous match and compares only the start of the text.
        // Other operations may therefore lie between two markers, but a step that came too early
        // is not found and ends the test.
        auto found = std::find_if(at, ops.end(), [&](const std::string& op) { return op.starts_with(marker); });
        ASSERT_NE(found, ops.end()) << "missing or out of order: " << marker;
        // Stepping past the match keeps one operation from satisfying two markers in a row.
        at = found + 1;
    }
    EXPECT_TRUE(app->state<Tracker>());
    EXPECT_TRUE(app->state<updates::PendingUpdate>());
    EXPECT_EQ(menu_ids(), (std::vector<std::string>{"show", "login", "update", "quit"}));
}

// Leaving the updater out must show in three places at once: no pending-update state, no "update"
// item in the menu and no thread for it.
TEST_F(StartupTest, WithoutTheUpdaterThereIsNoUpdateSide) {
    ASSERT_TRUE(setup(false));
    EXPECT_FALSE(app->state<updates::PendingUpdate>());
    EXPECT_EQ(menu_ids(), (std::vector<std::string>{"show", "login", "quit"}));
    EXPECT_TRUE(host->op_texts("spawn_thread ambrel-updates").empty());
}

TEST_F(StartupTest, TheStyleDecidesTheFirstShowing) {
    struct Case {
        std::optional<std::string> style_file;
        std::vector<std::string> arguments;
        const char* ready;
        bool shown;
    };
    // Only the tray style shows the window at the start, and only without --autostart. The notch
    // style stays hidden either way, and a file with an unknown word behaves like a missing one,
    // which means tray.
    const Case cases[] = {
        {std::nullopt, {"/usr/bin/ambrel"}, "ambrel-desktop: window ready (tray)", true},
        {"tray", {"/usr/bin/ambrel", "--autostart"}, "ambrel-desktop: window ready (tray)", false},
        {"notch", {"/usr/bin/ambrel"}, "ambrel-desktop: window ready (notch)", false},
        {"notch", {"/usr/bin/ambrel", "--autostart"}, "ambrel-desktop: window ready (notch)", false},
        {"bad", {"/usr/bin/ambrel"}, "ambrel-desktop: window ready (tray)", true},
    };
    for (const auto& c : cases) {
        auto fresh_host = std::make_shared<host::FakeHost>();
        fresh_host->hold_threads(true);
        fresh_host->set_primary_monitor(host::Monitor{"", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0});
        // A row without a value leaves the file out altogether, which is the case of a first
        // start.
        if (c.style_file) fresh_host->set_file(kAppData / "messenger-style", *c.style_file);
        fresh_host->set_arguments(c.arguments);
        auto fresh = std::make_shared<App>(fresh_host);
        ASSERT_TRUE(setup_app(fresh, settings()));
        // The ready line must be the first diagnostic, so an earlier complaint, for instance about
        // the word "bad", would fail here.
        EXPECT_EQ(fresh_host->diagnostics().front(), c.ready) << c.ready;
        EXPECT_EQ(!fresh_host->op_texts("ambrel.show").empty(), c.shown) << c.ready << " " << c.arguments.size();
        // The tray icon is there in every row, so a start that shows no window still leaves a way
        // to open the program.
        EXPECT_TRUE(fresh_host->tray("ambrel"));
        // The rows share the fixture's services, so each tracker has to end before the next row
        // starts another one on them.
        if (auto tracker = fresh->state<Tracker>()) tracker_stop(*tracker);
        fresh_host->shutdown();
    }
}

TEST_F(StartupTest, ThePageIsTheDevelopmentUrlOnlyWhenItIsAbsolute) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"index.html", std::nullopt},
        {"/index.html", std::nullopt},
        {"http://", std::nullopt},
        {"http://localhost:5173/", "http://localhost:5173/"},
        {"app://localhost/x", "app://localhost/x"},
        {std::string("http://localhost:5173/\xff"), std::nullopt},  // not valid UTF-8
    };
    for (const auto& [value, url] : cases) {
        auto fresh_host = std::make_shared<host::FakeHost>();
        fresh_host->hold_threads(true);
        fresh_host->set_env("KS_DESKTOP_URL", value);
        fresh_host->set_arguments({"/usr/bin/ambrel", "--autostart"});
        auto fresh = std::make_shared<App>(fresh_host);
        ASSERT_TRUE(setup_app(fresh, settings()));
        EXPECT_EQ(fresh_host->window_spec(kWindowLabel).url, url) << value.value_or("(unset)");
        if (auto tracker = fresh->state<Tracker>()) tracker_stop(*tracker);
        fresh_host->shutdown();
    }
}

TEST_F(StartupTest, TheWindowStartsHiddenInTheIslandsFormWithItsScriptsInOrder) {
    // An empty value is enough: the variable counts by being set, and it brings in
    // page_text_logger.js.
    host->set_env("KS_DEBUG", "");
    host->set_env("KS_DESKTOP_DEV_HANDLE", "ada");
    ASSERT_TRUE(setup());
    const auto params = host->window_spec(kWindowLabel);
    EXPECT_EQ(params.title, "Ambrel");
    EXPECT_FALSE(params.visible);
    EXPECT_FALSE(params.resizable);
    EXPECT_FALSE(params.decorations);
    EXPECT_TRUE(params.always_on_top);
    EXPECT_TRUE(params.skip_taskbar);
    EXPECT_FALSE(params.focused);
    EXPECT_TRUE(params.transparent);
    // The list is compared as a whole, since the scripts must keep this order, with the bridge
    // last.
    EXPECT_EQ(script_names(), (std::vector<std::string>{"page_text_logger.js", "dev_signin.js", "bridge.js"}));
    // No server address was set, so the sign-in script must carry the default one, in quotes as a
    // script string.
    EXPECT_NE(params.init_scripts[1].source.find("\"http://localhost:8787\""), std::string::npos);
    // No style file exists on this host, so the bridge is given the default style's name.
    EXPECT_NE(params.init_scripts[2].source.find("\"tray\""), std::string::npos);
}

TEST_F(StartupTest, AScriptOfOnesOwnRunsOnlyWithTheDebugLinesAndWhenItCanBeRead) {
    host->set_file("/tmp/steps.js", "steps()");
    host->set_env("KS_DESKTOP_SCRIPT", "/tmp/steps.js");
    ASSERT_TRUE(setup());
    // KS_DEBUG is not set in this first part, so the path alone must have no effect.
    EXPECT_EQ(script_names(), (std::vector<std::string>{"bridge.js"}));
    // Without the debug variable the file is not even opened, which is more than leaving its text
    // out of the window.
    EXPECT_TRUE(host->op_texts("read_file /tmp/steps.js").empty());

    // A file that cannot be read costs only its own script: the start goes on with the other two,
    // and one line says what was left out.
    const struct {
        const char* path;
        std::vector<std::string> scripts;
        bool said;
    } cases[] = {
        {"/tmp/steps.js", {"page_text_logger.js", "own_script.js", "bridge.js"}, false},
        {"/tmp/missing.js", {"page_text_logger.js", "bridge.js"}, true},
    };
    for (const auto& c : cases) {
        auto fresh_host = std::make_shared<host::FakeHost>();
        fresh_host->hold_threads(true);
        fresh_host->set_file("/tmp/steps.js", "steps()");
        fresh_host->set_env("KS_DEBUG", "");
        fresh_host->set_env("KS_DESKTOP_SCRIPT", c.path);
        auto fresh = std::make_shared<App>(fresh_host);
        ASSERT_TRUE(setup_app(fresh, settings()));
        std::vector<std::string> names;
        for (const auto& script : fresh_host->window_spec(kWindowLabel).init_scripts) names.push_back(script.name);
        EXPECT_EQ(names, c.scripts) << c.path;
        // Index 1 is the own script only in the row where it was read; in the other row the bridge
        // stands there.
        if (!c.said) {
            EXPECT_EQ(fresh_host->window_spec(kWindowLabel).init_scripts[1].source, "steps()");
        }
        bool said = false;
        for (const auto& line : fresh_host->diagnostics())
            said |= line.starts_with("ambrel-desktop: KS_DESKTOP_SCRIPT left out: ");
        EXPECT_EQ(said, c.said) << c.path;
        if (auto tracker = fresh->state<Tracker>()) tracker_stop(*tracker);
        fresh_host->shutdown();
    }
}

// The window comes before the ready line and the tracker, so its failure must leave neither
// behind, and setup_app returns the failure.
TEST_F(StartupTest, AWindowThatCannotBeBuiltEndsTheStep) {
    host->fail("build_window");
    EXPECT_FALSE(setup());
    EXPECT_TRUE(host->diagnostics().empty());
    EXPECT_FALSE(app->state<Tracker>());
}

TEST_F(StartupTest, TheFirstStartTurnsOnLaunchAtLoginAndChecksTheItem) {
    ASSERT_TRUE(setup());
    // The marker file records that launch at login was turned on once. The order test shows that
    // it is written after set_autostart.
    EXPECT_TRUE(host->file(kAppData / kLoginMarker));
    for (const auto& item : host->menu()->items()) {
        if (item->id() == "login") {
            // The items come from the fake host, so the cast to its own item type holds, and only
            // that type gives access to the check mark.
            EXPECT_EQ(static_cast<host::FakeMenuItem&>(*item).params().checked, true);
        }
    }
}

// The link comes in as a plain argument behind the program's path. It must wait in the app's
// queue, and the path itself must not be taken for a link.
TEST_F(StartupTest, AStartWithALinkQueuesItForThePage) {
    host->set_arguments({"/usr/bin/ambrel", "kestrune://invite/a"});
    ASSERT_TRUE(setup());
    EXPECT_EQ(app->links().links, std::vector<std::string>{"kestrune://invite/a"});
}

TEST(TrackerOptionsFromEnv, ReadsEachVariableAsThePartsSay) {
    // Two separate searches are checked. The home is KS_TRACK_HOME, then USERPROFILE, then HOME;
    // the data folder hangs below APPDATA, or below .config in HOME. So with USERPROFILE=/p and
    // HOME=/h the home is /p while the data folder is /h/.config/Kestrune/tracker. A variable set
    // to nothing still wins its search: an empty APPDATA gives /Kestrune/tracker.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::optional<std::string>>> env;
        std::string home;
        std::optional<std::string> data_dir;
    };
    const Case cases[] = {
        {"nothing set", {}, "", std::nullopt},
        {"KS_TRACK_HOME empty wins",
         {{"KS_TRACK_HOME", ""}, {"USERPROFILE", "/p"}, {"HOME", "/h"}},
         "",
         "/h/.config/Kestrune/tracker"},
        {"USERPROFILE before HOME", {{"USERPROFILE", "/p"}, {"HOME", "/h"}}, "/p", "/h/.config/Kestrune/tracker"},
        {"HOME alone", {{"HOME", "/h"}}, "/h", "/h/.config/Kestrune/tracker"},
        {"APPDATA empty", {{"APPDATA", ""}, {"HOME", "/h"}}, "/h", "/Kestrune/tracker"},
        {"APPDATA set",
         {{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
         "",
         "C:\\Users\\u\\AppData\\Roaming/Kestrune/tracker"},
        {"not UTF-8 counts as unset",
         {{"KS_TRACK_HOME", std::string("\xff")}, {"HOME", "/h"}},
         "/h",
         "/h/.config/Kestrune/tracker"},
    };
    for (const auto& c : cases) {
        // A new host for each row keeps the variables of one row out of the next.
        host::FakeHost host;
        for (const auto& [name, value] : c.env) host.set_env(name, value);
        auto options = tracker_options_from_env(host);
        EXPECT_EQ(options.home, c.home) << c.what;
        // The path is turned into text so that a missing folder and an empty one stay different in
        // the comparison and in the message.
        EXPECT_EQ(options.data_dir ? std::optional<std::string>(options.data_dir->string()) : std::nullopt, c.data_dir)
            << c.what;
        EXPECT_TRUE(options.sample_input);
        EXPECT_TRUE(options.disabled_kinds.empty());
        EXPECT_FALSE(options.cowork_dir);
        host.shutdown();
    }
    host::FakeHost host;
    // The list of folders is handed on as one string, comma included; it is not split at this
    // point.
    host.set_env("CLAUDE_CONFIG_DIR", "/a,/b");
    host.set_env("CODEX_HOME", "/c");
    auto options = tracker_options_from_env(host);
    EXPECT_EQ(options.claude_config_dirs, "/a,/b");
    EXPECT_EQ(options.codex_home, std::filesystem::path("/c"));
    host.shutdown();
}

// Process start on the fake host, with the tracker on fake services.
class RunTest : public ::testing::Test {
protected:
    // The app is made inside run and stays out of reach here, so unlike StartupTest this fixture
    // can only shut down the host.
    RunTest() { host->hold_threads(true); }
    ~RunTest() override { host->shutdown(); }

    const std::shared_ptr<host::FakeHost> host = std::make_shared<host::FakeHost>();
    const manifest::AppContext context = manifest::app_context();
    platform::FakeWatcherHub hub;
    const std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::Services services{std::make_shared<platform::FakeFileSystem>(clock.get()), hub.factory(), clock, clock,
                                std::make_shared<platform::FakeInputMonitor>()};
};

TEST_F(RunTest, CreatesTheStatesAndHandsTheLoopItsHandlers) {
    host->set_arguments({"/usr/bin/ambrel", "--autostart"});
    // On the fake host run comes back once the start is done, so a test can look at the result and
    // send further events.
    EXPECT_EQ(run(host, context, services), 0);
    // Nothing is recorded before the loop is entered, which means that the whole start-up step
    // happens inside it.
    EXPECT_EQ(host->op_texts().front(), "run");
    EXPECT_TRUE(host->tray("ambrel"));
    // A start-up step that fails must reach the caller as exit code 101, even though the loop
    // itself was entered.
    host->fail("build_tray");
    EXPECT_EQ(run(host, context, services), 101);
}

TEST_F(RunTest, TheSystemsRequestToEndQuitsAsTheTraysQuitDoes) {
    host->set_primary_monitor(host::Monitor{"", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0});
    ASSERT_EQ(run(host, context, services), 0);
    // The tracker's thread is running once it watches its roots.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The tracker works on a real thread, so the wait uses the real clock rather than the fake
    // one. It looks every 5 ms and gives up after 30 seconds.
    while (hub.alive() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tells a tracker that came up from a wait that ran out; without it the zero expected after
    // the quit would prove nothing.
    ASSERT_GT(hub.alive(), 0u);
    ASSERT_FALSE(host->exit_code());
    // Drops what the start recorded, its own write_file among it, so that the list below holds
    // only what quitting writes.
    host->clear_ops();

    host->quit_request();
    EXPECT_EQ(hub.alive(), 0u);          // stopped and joined
    EXPECT_EQ(host->live_threads(), 0);  // the shell's too
    // This start had no --autostart and uses the tray style, so the window is showing and its
    // place is worth saving.
    EXPECT_EQ(host->op_texts("write_file"), std::vector<std::string>{"write_file /fake/app-data/window-place"});
    // The exit has to be the last operation, after the threads have ended and the place is on
    // disk.
    EXPECT_EQ(host->op_texts().back(), "exit 0");
    EXPECT_EQ(host->exit_code(), 0);
}

}  // namespace
}  // namespace ambrel
