// Tests of the page commands on the fake host: names, the app's own page, arguments, replies and effects.
#include "wiring/commands.h"

#include <vector>

#include "bridge_fixture.h"
#include "shell/events.h"
#include "tray/render_tray_icon.h"
#include "tray/tray_menu.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Sends page commands through invoke_handler and checks the reply together with its effects on the
// fake host: operations, events, diagnostics and files. A call passes three gates in turn, the
// page it comes from, the command's name and its arguments, and a refusal at any of them must
// leave no effect. The shell states are shared by the commands of a test, so a style set by one
// call decides what a later one does. Several tests therefore clear the logs between steps to tell
// one call's effects from another's.
class Commands : public BridgeTest {
protected:
    // "unhandled", the reply's JSON, or "error: " and the error's text; fails when a handled call is not
    // answered exactly once.
    std::string call(const std::string& name, const std::string& args = "{}",
                     const std::string& page = host::kFakeAppPage) {
        int replies = 0;
        std::string shown;
        const bool handled = invoke_handler(app, {name, args, page}, [&](host::Result<std::string> reply) {
            ++replies;
            shown = reply ? *reply : "error: " + reply.error().message;
        });
        // The count is checked as soon as invoke_handler returns, so a handled command must reply
        // before that. An unhandled one must leave the reply unused, since the host gives its own
        // answer then.
        EXPECT_EQ(replies, handled ? 1 : 0) << name;
        return handled ? shown : "unhandled";
    }

    // The payloads of one event, in order.
    Strings events_named(std::string_view name) const {
        Strings payloads;
        for (const auto& event : host->events()) {
            if (event.name == name) payloads.push_back(event.payload);
        }
        return payloads;
    }

    // Front events are left out, so a test can compare the complete order of the others without
    // counting changes of focus.
    Strings event_names() const {
        Strings names;
        for (const auto& event : host->events()) {
            if (event.name != kEventFront) names.push_back(event.name + " " + event.payload);
        }
        return names;
    }

    // Builds the icon under the id that set_tray looks up. The build is itself a host operation,
    // so a test that expects an empty log must clear it afterwards.
    void add_tray() {
        host::TrayIconSpec params;
        params.id = tray::kTrayId;
        ASSERT_TRUE(host->build_tray(std::move(params)));
    }
};

TEST_F(Commands, KnowsExactlyTheFourteenNames) {
    const Strings names = {"current_snapshot", "take_links",      "window_open", "window_front", "get_style",
                           "set_style",        "set_island_size", "hide_island", "open_window",  "close_window",
                           "attention",        "open_external",   "set_tray",    "log"};
    for (const auto& name : names) EXPECT_TRUE(page_command_kind(name)) << name;
    // Names are matched whole and by case: blanks, a line end, a longer or a shorter form all
    // miss. Such a call is reported as unhandled, not answered with an error.
    for (const char* other : {"", "Log", "log ", " log", "LOG", "logs", "set_island", "current_snapshotx",
                              "get_style\n", "window_opened", "open", "plugin:app|version"}) {
        EXPECT_FALSE(page_command_kind(other)) << other;
        EXPECT_EQ(call(other, R"({"msg":"x"})"), "unhandled") << other;
    }
    EXPECT_TRUE(host->diagnostics().empty());
}

// Pages are told apart by scheme, host and port, not by path: with the app page on port 5173,
// /signin on that port is answered and port 5174 is not.
TEST_F(Commands, AnswersOnlyTheAppsOwnPage) {
    for (const char* page : {"https://elsewhere.example/index.html", "app://evil/index.html", "http://localhost:8787/",
                             "", "about:blank", "app:/localhost"}) {
        EXPECT_EQ(call("log", R"({"msg":"x"})", page), "unhandled") << page;
        EXPECT_EQ(call("take_links", "{}", page), "unhandled") << page;
    }
    EXPECT_TRUE(host->diagnostics().empty());
    // Scheme and host match in any letter case, and the path and fragment play no part.
    EXPECT_EQ(call("log", R"({"msg":"x"})", "APP://LOCALHOST/chunk.js#x"), "null");

    host->set_app_page("http://localhost:5173/");
    EXPECT_EQ(call("get_style", "{}", "http://localhost:5173/signin?x=1"), R"("tray")");
    EXPECT_EQ(call("get_style", "{}", "http://localhost:5174/"), "unhandled");
    EXPECT_EQ(call("get_style", "{}", host::kFakeAppPage), R"("tray")");  // the embedded files stay the app's
}

TEST_F(Commands, RefusesThePageTheWindowWasNavigatedToFromElsewhere) {
    host::Handlers handlers;
    // The handler takes its own copy of the application handle, so it does not depend on the
    // fixture object.
    handlers.on_command = [app = app](const host::PageCommand& command, host::CommandReply reply) {
        return invoke_handler(app, command, std::move(reply));
    };
    (void)host->run(std::move(handlers));
    Strings replies;
    const auto keep = [&](host::Result<std::string> reply) {
        replies.push_back(reply ? *reply : "error: " + reply.error().message);
    };
    // The page is left empty, which invoke_handler would not answer. The "null" for this call
    // shows that the host fills in the page the window is on; after the navigation the same call
    // is refused, with the host's own error text.
    host->page_command({"log", R"({"msg":"own"})", ""}, keep);
    host->navigate(kWindowLabel, "https://elsewhere.example/phish");
    host->page_command({"log", R"({"msg":"foreign"})", ""}, keep);
    EXPECT_EQ(replies, (Strings{"null", "error: commands are answered for the app's own page only"}));
    EXPECT_EQ(host->diagnostics(), Strings{"[ui] own"});
}

// An event sent while the window is on another page is dropped, not kept for later: after the
// return the visibility event is still missing. The return address has a fragment, which does not
// stop delivery.
TEST_F(Commands, DeliversNoEventToAPageFromElsewhere) {
    (void)emit_signal(*app, kEventOpen);
    host->navigate(kWindowLabel, "https://elsewhere.example/");
    (void)emit_flag(*app, kEventVisibility, true);
    EXPECT_EQ(call("close_window", "{}", "https://elsewhere.example/"), "unhandled");
    host->navigate(kWindowLabel, "app://localhost/index.html#again");
    (void)emit_signal(*app, kEventAway);
    EXPECT_EQ(event_names(), (Strings{"kestrune://open null", "kestrune://away null"}));
}

TEST_F(Commands, DecodesArgumentsBeforeDoingAnything) {
    // The island must be the current place, so that set_island_size would act if its arguments
    // were accepted; otherwise the empty log below would prove nothing.
    set_where_now(kWhereIsland);
    // Arguments are decoded in a fixed order and the first failure is reported: {"height":"x"}
    // complains of the missing width, not of the bad height. Once shapeX holds a number, the other
    // three shape values become required.
    const struct {
        const char* name;
        const char* args;
        const char* reply;
    } cases[] = {
        {"log", "{}", "error: invalid argument `msg` for command `log`: missing"},
        {"log", R"({"msg":5})", "error: invalid argument `msg` for command `log`: expected a string"},
        {"log", R"({"msg":null})", "error: invalid argument `msg` for command `log`: expected a string"},
        {"log", "[]", "error: invalid arguments for command `log`: not a JSON object"},
        {"log", R"({"msg":)", "error: invalid arguments for command `log`: not a JSON object"},
        {"set_style", R"({"style":["notch"]})",
         "error: invalid argument `style` for command `set_style`: expected a string"},
        {"set_island_size", R"({"width":"300","height":40})",
         "error: invalid argument `width` for command `set_island_size`: expected a number"},
        {"set_island_size", R"({"height":"x"})",
         "error: invalid argument `width` for command `set_island_size`: missing"},
        {"set_island_size", R"({"width":300})",
         "error: invalid argument `height` for command `set_island_size`: missing"},
        {"set_island_size", R"({"width":560,"height":121,"shapeX":"180"})",
         "error: invalid argument `shapeX` for command `set_island_size`: expected a number or null"},
        {"set_island_size", R"({"width":560,"height":121,"shapeX":180,"shapeWidth":200,"shapeHeight":37})",
         "error: invalid argument `shapeY` for command `set_island_size`: missing"},
        {"set_island_size", R"({"width":560,"height":121,"shapeX":180,"shapeY":0,"shapeWidth":200})",
         "error: invalid argument `shapeHeight` for command `set_island_size`: missing"},
        {"set_tray", R"({"glow":5})",
         "error: invalid argument `glow` for command `set_tray`: expected a string or null"},
        {"set_tray", R"({"glow":"ember"})", "error: invalid argument `tooltip` for command `set_tray`: missing"},
        {"open_external", R"({"link":"https://x"})",
         "error: invalid argument `url` for command `open_external`: missing"},
    };
    add_tray();
    host->clear_ops();
    for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args), c.reply) << c.name << " " << c.args;
    EXPECT_TRUE(host->ops().empty());
    EXPECT_TRUE(host->diagnostics().empty());
}

TEST_F(Commands, TakesTextsUnchangedAndIgnoresOtherKeys) {
    EXPECT_EQ(call("log", R"({"msg":"two\nlines","extra":[1],"msg2":1})"), "null");
    EXPECT_EQ(call("log", R"({"msg":"  \u00e9 "})"), "null");
    EXPECT_EQ(call("log", R"({"msg":"first","msg":"last"})"), "null");
    EXPECT_EQ(call("log", R"({"msg":""})"), "null");
    EXPECT_EQ(host->diagnostics(), (Strings{"[ui] two\nlines", "[ui]   \u00e9 ", "[ui] last", "[ui] "}));
}

TEST_F(Commands, SetsTheIslandSizeFromAnyJsonNumber) {
    // Exponents and fractions are accepted: 3.005e2 is a width of 300.5.
    EXPECT_EQ(call("set_island_size", R"({"width":3.005e2,"height":37})"), "null");
    EXPECT_EQ(host->op_texts("ambrel.set_size"), Strings{"ambrel.set_size logical 300.5x37"});
    EXPECT_EQ(call("set_island_size",
                   R"({"width":560,"height":121,"shapeX":179.5,"shapeY":0,"shapeWidth":2.01e2,"shapeHeight":37})"),
              "null");
    // A null shapeX means no shape, so shapeY is not looked at and its wrong type does no harm.
    // The input region is then reset to none, as it is when the shape keys are absent.
    EXPECT_EQ(call("set_island_size", R"({"width":560,"height":121,"shapeX":null,"shapeY":"ignored"})"), "null");
    EXPECT_EQ(host->op_texts("ambrel.set_input_region"),
              (Strings{"ambrel.set_input_region none", "ambrel.set_input_region logical 179.5,0 201x37",
                       "ambrel.set_input_region none"}));
    EXPECT_EQ(call("hide_island"), "null");
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
}

TEST_F(Commands, HandsOutTheTrackersLatestSnapshotWithTheAwayFlagOfNow) {
    // Having no tracker is an error, whereas a tracker that has not published yet gives a plain
    // null.
    EXPECT_EQ(call("current_snapshot"), "error: state not managed for field `state` on command `current_snapshot`");
    add_tracker(std::nullopt);
    EXPECT_EQ(call("current_snapshot"), "null");

    auto& tracker = *app->state<Tracker>();
    ActivitySnapshot published;
    published.state = kBurning;
    published.out_per_min = 640;
    published.tool = AgentKind::ClaudeCode;
    published.model = "opus";
    published.buckets = {{2'833'333, 900}};
    tracker.published->replace(published);
    // Ten minutes without input count as away. The flag is worked out at the call: the published
    // snapshot stays the same below, yet the answer turns to false once the idle time is unknown.
    host->set_idle(600'000ms);
    EXPECT_EQ(call("current_snapshot"),
              R"({"state":"burning","outPerMin":640,"tool":"claude-code","model":"opus","surface":null,)"
              R"("buckets":[[2833333,900]],"away":true})");
    host->set_idle(std::nullopt);
    EXPECT_NE(call("current_snapshot").find(R"("away":false)"), std::string::npos);
    EXPECT_TRUE(host->diagnostics().empty());
}

TEST_F(Commands, HandsEachLinkOutOnce) {
    // The first call takes the links out of the queue, so the second gets an empty list. The quote
    // inside the first link must be escaped in the reply.
    links->links = {"kestrune://invite/a\"b", "kestrune://signin?token=t"};
    EXPECT_EQ(call("take_links"), R"(["kestrune://invite/a\"b","kestrune://signin?token=t"])");
    EXPECT_EQ(call("take_links"), "[]");
}

// The front flag has a meaning only together with the messenger being the current place, so
// window_front needs both. The flag alone is not enough because it may outlast the showing.
TEST_F(Commands, TellsWhetherTheMessengerWindowIsOpenAndInFront) {
    const struct {
        std::uint8_t where;
        bool front;
        const char* open;
        const char* in_front;
    } cases[] = {
        {kWhereMessenger, true, "true", "true"}, {kWhereMessenger, false, "true", "false"},
        {kWhereHidden, true, "false", "false"},  // a flag left set while hidden
        {kWhereIsland, true, "false", "false"},  {kWhereUnwritten, false, "false", "false"},
    };
    for (const auto& c : cases) {
        set_where_now(c.where);
        messenger->front = c.front;
        EXPECT_EQ(call("window_open"), c.open) << int(c.where);
        EXPECT_EQ(call("window_front"), c.in_front) << int(c.where) << c.front;
    }
}

TEST_F(Commands, AsksForAttentionOnlyForAShownWindowBehindOthers) {
    const struct {
        std::uint8_t where;
        bool front;
        bool asks;
    } cases[] = {
        {kWhereMessenger, false, true},
        {kWhereMessenger, true, false},
        {kWhereHidden, false, false},
        {kWhereIsland, false, false},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        set_where_now(c.where);
        messenger->front = c.front;
        EXPECT_EQ(call("attention"), "null");
        // The prefix gathers every operation on the window, so the cases that do not ask must
        // leave the window untouched altogether.
        EXPECT_EQ(host->op_texts("ambrel."), c.asks ? Strings{"ambrel.request_attention informational"} : Strings{});
    }
    // A failed request is dropped and the page still gets null.
    host->fail("ambrel.request_attention");
    set_where_now(kWhereMessenger);
    messenger->front = false;
    EXPECT_EQ(call("attention"), "null");
}

TEST_F(Commands, OpensOnlyWebLinks) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/a?b#c", true},
        {"http://", true},
        {"http://localhost:8787/v1", true},
        {"HTTPS://example.org", false},
        {"Http://example.org", false},
        {" https://example.org", false},
        {"example.org", false},
        {"mailto:a@example.org", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"http:/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        host->clear_ops();
        const std::string args = std::string(R"({"url":")") + c.url + "\"}";
        EXPECT_EQ(call("open_external", args), c.opens ? "null" : "error: not a web link") << c.url;
        // A refused address must not reach the host at all; an accepted one is passed on letter
        // for letter.
        EXPECT_EQ(host->op_texts("open_url"), c.opens ? Strings{std::string("open_url ") + c.url} : Strings{});
    }
    // Unlike a failed attention request, a failure to open the link is returned to the page as an
    // error.
    host->fail("open_url");
    EXPECT_EQ(call("open_external", R"({"url":"https://example.org"})"), "error: fake: open_url fails");
}

TEST_F(Commands, PaintsTheTrayAndItsTooltip) {
    EXPECT_EQ(call("set_tray", R"({"glow":"ember","tooltip":"Ambrel"})"), "null");  // no icon yet
    EXPECT_TRUE(host->op_texts("tray.").empty());

    add_tray();
    const auto plain = tray::render_tray_icon(std::nullopt);
    const struct {
        const char* args;
        std::optional<std::string_view> glow;
        const char* tooltip;
    } cases[] = {
        {R"({"glow":"ember","tooltip":"Ambrel · Ada is burning"})", "ember", "Ambrel · Ada is burning"},
        {R"({"glow":"Ember","tooltip":"Ambrel"})", std::nullopt, "Ambrel"},
        {R"({"glow":null,"tooltip":" x "})", std::nullopt, " x "},
        {R"({"tooltip":""})", std::nullopt, ""},
        {R"({"glow":"waiting","tooltip":"Ambrel · New messages"})", "waiting", "Ambrel · New messages"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("set_tray", c.args), "null");
        const auto params = host->tray(tray::kTrayId)->params();
        EXPECT_EQ(params.icon, tray::render_tray_icon(c.glow)) << c.args;
        EXPECT_EQ(params.tooltip, c.tooltip);
    }
    // Makes sure that a glow changes the picture; otherwise the comparisons above would pass with
    // the glow ignored.
    EXPECT_NE(tray::render_tray_icon("ember"), plain);

    // Icon and tooltip are set independently, so a failed icon must not keep the new tooltip from
    // appearing.
    host->fail("tray.set_icon");
    EXPECT_EQ(call("set_tray", R"({"glow":"first","tooltip":"Ambrel · You're #1 today"})"), "null");
    EXPECT_EQ(host->tray(tray::kTrayId)->params().tooltip, "Ambrel · You're #1 today");
}

TEST_F(Commands, ChangesTheStyleAndTellsThePageBeforeTheWindowFollows) {
    // "notch" while the messenger window is shown: no visibility event.
    set_where_now(kWhereMessenger);
    // Blanks and the escaped line end around the name are trimmed, and the file, the diagnostic
    // and the event all carry the bare "notch".
    EXPECT_EQ(call("set_style", R"({"style":" notch \n"})"), "null");
    EXPECT_EQ(host->file("/fake/app-data/messenger-style"), "notch");
    EXPECT_EQ(host->diagnostics().front(), "ambrel-desktop: messenger style notch");
    EXPECT_EQ(event_names(), Strings{R"(kestrune://style "notch")"});
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    EXPECT_EQ(call("get_style"), R"("notch")");

    // The same style, or no style: nothing at all.
    host->clear_ops();
    host->clear_events();
    const auto lines = host->diagnostics().size();
    // "notch" is already the current style, and the other three are not style names at all, as
    // letter case matters. None of them may write the file, send an event or add a diagnostic
    // line.
    for (const char* same :
         {R"({"style":"notch"})", R"({"style":"Notch"})", R"({"style":""})", R"({"style":"island"})"}) {
        EXPECT_EQ(call("set_style", same), "null");
    }
    EXPECT_TRUE(host->op_texts("write_file").empty());
    EXPECT_TRUE(host->events().empty());
    EXPECT_EQ(host->diagnostics().size(), lines);

    // "tray" while the island is shown: the style, then the messenger window's visibility.
    set_where_now(kWhereIsland);
    EXPECT_EQ(call("set_style", R"({"style":"tray"})"), "null");
    // The order matters here: the page must know the new style before it hears that the messenger
    // is visible.
    EXPECT_EQ(event_names(), (Strings{R"(kestrune://style "tray")", "kestrune://visibility true"}));
    EXPECT_EQ(app->window_state().where(), kWhereMessenger);
    EXPECT_EQ(host->file("/fake/app-data/messenger-style"), "tray");
}

TEST_F(Commands, KeepsTheStyleForThisRunWhenItsFileCannotBeWritten) {
    // The style in memory is changed whether or not it can be saved, so a later get_style gives
    // the new one while the file stays absent.
    host->fail("write_file");
    EXPECT_EQ(call("set_style", R"({"style":"notch"})"), "null");
    EXPECT_EQ(call("get_style"), R"("notch")");
    EXPECT_EQ(host->file("/fake/app-data/messenger-style"), std::nullopt);

    host->fail("write_file", false);
    // With no data folder there is no path to write to, which must be as harmless as the failed
    // write.
    host->set_app_data_dir(std::nullopt);
    EXPECT_EQ(call("set_style", R"({"style":"tray"})"), "null");
    EXPECT_EQ(call("get_style"), R"("tray")");
}

TEST_F(Commands, OpensAndClosesTheMessengerWindowInTheTrayStyleOnly) {
    set_style_now(kStyleNotch);
    // The call is answered with null in the notch style too, but the window stays hidden.
    EXPECT_EQ(call("open_window"), "null");
    EXPECT_EQ(app->window_state().where(), kWhereHidden);

    set_style_now(kStyleTray);
    EXPECT_EQ(call("open_window"), "null");
    EXPECT_EQ(app->window_state().where(), kWhereMessenger);
    EXPECT_EQ(call("close_window"), "null");
    EXPECT_EQ(app->window_state().where(), kWhereHidden);
    EXPECT_EQ(call("close_window"), "null");  // nothing shown: no event
    set_where_now(kWhereIsland);
    EXPECT_EQ(call("close_window"), "null");  // only the island: no event
    // The list covers the whole test: one event for the opening and one for the first closing,
    // with nothing from the notch style or the later calls.
    EXPECT_EQ(event_names(), (Strings{"kestrune://visibility true", "kestrune://visibility false"}));
}

}  // namespace
}  // namespace ambrel
