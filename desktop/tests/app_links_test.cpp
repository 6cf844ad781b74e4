// Second launches and app links on the fake host, and the parser of the scheme's links.
#include "wiring/app_links.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace ambrel {
namespace {

// Drives launches through the fake host and checks what follows: which links wait in the queue,
// which events are sent and whether the window is shown. The fixture routes the host's
// second-instance handler to on_second_instance and empties the operation log after set-up, so
// assertions see the launch alone. The links event has a null payload, so the queue is checked
// separately. The remaining tests call the queue, the start-up path and the parser directly.
const std::vector<std::string> kSchemes{"kestrune"};

class AppLinksTest : public ShellTest {
protected:
    AppLinksTest() {
        host->set_monitors(std::vector{monitor_at(0, 0, 1920, 1040)});
        host->set_primary_monitor(monitor_at(0, 0, 1920, 1040));
        host::Handlers handlers;
        handlers.on_second_instance = [this](std::vector<std::string> arguments, std::string dir) {
            on_second_instance(app, arguments, dir);
        };
        (void)host->run(handlers);
        setup_app_links(app, kSchemes);
        host->clear_ops();
    }

    // A later launch, through the host's own rule for the link it carries.
    void launch(const std::vector<std::string>& arguments) {
        // Work posted to the UI thread waits until it is run, so this second step is needed before
        // a test looks at the results.
        host->second_instance(arguments);
        host->run_posted();
    }
    // Copies the queue without emptying it, so links add up over launches until a test clears
    // them.
    std::vector<std::string> queued() {
        const std::lock_guard lock(links->mutex);
        return links->links;
    }
    // Judged from the operation log: it tells of showings since the last clear_ops, not of the
    // window's present state.
    bool shown() const { return !host->op_texts("ambrel.show").empty(); }

    // Members are initialised before the constructor body runs, so the window exists by the time
    // the links are set up.
    std::shared_ptr<host::FakeWindow> window = add_window();
};

TEST_F(AppLinksTest, SecondLaunchesInTheTrayStyle) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> queued;
        bool links_event;
        bool shown;
    };
    // A link counts when it is the single argument after the program: it is queued and the window
    // shown, while a further "x" leads to neither. A single argument that is no link of the
    // scheme, such as kestrune:invite, acts like a plain launch.
    const Case cases[] = {
        {"no arguments", {"/usr/bin/ambrel"}, {}, false, true},
        {"an empty list", {}, {}, false, true},
        {"--autostart", {"/usr/bin/ambrel", "--autostart"}, {}, false, false},
        {"a lone link", {"/usr/bin/ambrel", "kestrune://invite/abc"}, {"kestrune://invite/abc"}, true, true},
        {"a link and another argument", {"/usr/bin/ambrel", "kestrune://invite/abc", "x"}, {}, false, false},
        {"a link without the slashes", {"/usr/bin/ambrel", "kestrune:invite"}, {}, false, true},
        {"a web address", {"/usr/bin/ambrel", "https://example.test/"}, {}, false, true},
        {"the scheme in capitals", {"/usr/bin/ambrel", "KESTRUNE://invite/X"}, {"kestrune://invite/X"}, true, true},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        host->clear_events();
        {
            const std::lock_guard lock(links->mutex);
            links->links.clear();
        }
        (void)window->hide();
        // Hiding the window goes through the fake host as well, so the log is emptied again to
        // leave the launch's own operations.
        host->clear_ops();
        launch(c.arguments);
        EXPECT_EQ(queued(), c.queued) << c.what;
        const auto events = sent();
        EXPECT_EQ(std::count(events.begin(), events.end(), "kestrune://links null"), c.links_event ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(events.begin(), events.end(), "kestrune://open null"), 0) << c.what;
        EXPECT_EQ(shown(), c.shown) << c.what;
    }
}

// In this style a plain launch sends the open event and focuses the window without showing it; a
// launch with a link sends the links event alone.
TEST_F(AppLinksTest, SecondLaunchesInTheNotchStyle) {
    set_style(kStyleNotch);
    launch({"/usr/bin/ambrel"});
    EXPECT_EQ(sent(), std::vector<std::string>{"kestrune://open null"});
    EXPECT_EQ(host->op_texts("ambrel.set_focus").size(), 1u);
    host->clear_events();
    launch({"/usr/bin/ambrel", "kestrune://invite/abc"});
    EXPECT_EQ(sent(), std::vector<std::string>{"kestrune://links null"});
    EXPECT_EQ(queued(), std::vector<std::string>{"kestrune://invite/abc"});
    EXPECT_FALSE(shown());
}

TEST_F(AppLinksTest, LinksWaitInArrivalOrder) {
    launch({"/usr/bin/ambrel", "kestrune://a"});
    launch({"/usr/bin/ambrel", "kestrune://b"});
    EXPECT_EQ(queued(), (std::vector<std::string>{"kestrune://a", "kestrune://b"}));
}

TEST_F(AppLinksTest, QueueKeepsOnlyLinksOfTheScheme) {
    queue_deep_links(app, {"https://x.test/", "kestrune:x", "kestrune://", "kestrune://ok"});
    EXPECT_EQ(queued(), (std::vector<std::string>{"kestrune://", "kestrune://ok"}));
    host->clear_events();
    // When no link passes the filter, the page gets no event.
    queue_deep_links(app, {"https://x.test/"});
    EXPECT_TRUE(sent().empty());
}

TEST(AppLinksStart, TheStartsLinkIsQueuedAndSchemesRegistered) {
    auto host = std::make_shared<host::FakeHost>();
    auto app = std::make_shared<App>(host);
    app->style().value = kStyleNotch;
    host->set_arguments({"/usr/bin/ambrel", "kestrune://invite/first"});
    // The first registration fails, so "other" is not tried; the link from the command line must
    // be queued all the same.
    host->fail("register_url_scheme");
    setup_app_links(app, {"kestrune", "other"});
    EXPECT_EQ(host->op_texts("register_url_scheme"), std::vector<std::string>{"register_url_scheme kestrune"});
    EXPECT_EQ(app->links().links, std::vector<std::string>{"kestrune://invite/first"});
    host->shutdown();
}

TEST(ParseAppLink, GivesTheParsersTextForm) {
    // The scheme is lowered and the rest keeps its case. Outer blanks and inner tabs and line ends
    // vanish, while an inner space becomes %20 and the two UTF-8 bytes of "é" become %C3%A9.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"kestrune://invite/abc", "kestrune://invite/abc"},
        {"KeStRuNe://invite/ABC", "kestrune://invite/ABC"},
        {"  kestrune://x \n", "kestrune://x"},
        {"kestrune://in\tvi\nte", "kestrune://invite"},
        {"kestrune://a b", "kestrune://a%20b"},
        {"kestrune://caf\xc3\xa9", "kestrune://caf%C3%A9"},
        {"kestrune:x", "kestrune:x"},
        {"https://example.test/", std::nullopt},
        {"kestrunex://a", std::nullopt},
        {"kestrune", std::nullopt},
        {"://a", std::nullopt},
        {"1kestrune://a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, parsed] : cases) EXPECT_EQ(parse_app_link(text, kSchemes), parsed) << text;
    EXPECT_FALSE(launch_link({"/usr/bin/ambrel", "kestrune://a", "b"}, kSchemes));
    // The first argument is the program's own place, so a link there does not count.
    EXPECT_FALSE(launch_link({"kestrune://a"}, kSchemes));
    EXPECT_EQ(launch_link({"/usr/bin/ambrel", "kestrune://a"}, kSchemes), "kestrune://a");
}

}  // namespace
}  // namespace ambrel
