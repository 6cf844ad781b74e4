// The rules every host shares, reached through the fake host as a page reaches them: the app's own page, the
// permission table, the host's own commands and the program's handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake_host.h"

namespace ambrel::host {
namespace {

using Strings = std::vector<std::string>;

// Runs a fake host with one window and a program handler that knows a single command, so each test
// can tell an answer by the program from one by the host.
class HostRules : public ::testing::Test {
protected:
    HostRules() {
        Handlers handlers;
        // The return value says whether the program took the command. With false the reply is left
        // unused, and the host answers "unknown command" itself.
        handlers.on_command = [](const PageCommand& command, CommandReply reply) {
            if (command.name != "ours") return false;
            reply(std::string(R"("answered")"));
            return true;
        };
        (void)host.run(std::move(handlers));
        (void)host.add_window("ambrel");
    }

    // The reply's JSON, or "error: " and the error's text; "none" when nothing answered.
    std::string send(const std::string& name, const std::string& args = "{}", const std::string& page = "",
                     std::string_view label = "ambrel") {
        // The callback holds this local by reference, so the reply has to come before page_command
        // returns. One that came later would be missed here and reported as "none".
        Strings replies;
        host.page_command(
            {name, args, page},
            [&](Result<std::string> reply) { replies.push_back(reply ? *reply : "error: " + reply.error().message); },
            label);
        // A command must not be answered twice. No answer at all is let through and shows up as
        // "none" in the caller's comparison.
        EXPECT_LE(replies.size(), 1u) << name;
        return replies.empty() ? "none" : replies.front();
    }

    FakeHost host;
};

// The rows also fix the order of the checks. A foreign page is refused even for a command the
// program knows, and plugin:nope|x is "not allowed" rather than "unknown", so the permission table
// is asked before anything looks for the command.
TEST_F(HostRules, ChecksThePageAndThePermissionTableBeforeAnyCommand) {
    // An empty page stands for the app's own embedded page. The label is the window the command
    // comes from, and the same plugin command can be granted to one window and refused to another.
    const struct {
        const char* name;
        const char* page;
        const char* label;
        const char* reply;
    } cases[] = {
        {"ours", "", "ambrel", R"("answered")"},
        {"plugin:event|listen", "", "ambrel", "null"},
        {"ours", "https://elsewhere.example/", "ambrel", "error: commands are answered for the app's own page only"},
        {"plugin:event|listen", "", "other", R"(error: plugin:event|listen not allowed on window "other")"},
        // Granted, but not the host's own: nothing carries it out.
        {"plugin:app|version", "", "ambrel", "error: unknown command plugin:app|version"},
        {"plugin:window|show", "", "ambrel", R"(error: plugin:window|show not allowed on window "ambrel")"},
        {"plugin:opener|open_url", "", "ambrel", R"(error: plugin:opener|open_url not allowed on window "ambrel")"},
        {"plugin:nope|x", "", "ambrel", R"(error: plugin:nope|x not allowed on window "ambrel")"},
        {"theirs", "", "ambrel", "error: unknown command theirs"},
    };
    // Names without the plugin prefix pass the table and reach the program's handler: "ours" is
    // answered there, while "theirs" is turned down and becomes an unknown command.
    for (const auto& c : cases) EXPECT_EQ(send(c.name, "{}", c.page, c.label), c.reply) << c.name << " " << c.label;
    // A refused open_url must also have no effect, so the host may not have recorded one.
    EXPECT_TRUE(host.op_texts("open_url").empty());
}

// One origin rule for commands and events: the page the window was built for has the embedded page's grants.
TEST_F(HostRules, AnotherOriginsAppPageHasTheEmbeddedPagesGrants) {
    // Only the origin of this address counts. The path /signin is accepted below, while port 5174
    // makes another origin and is refused.
    host.set_app_page("http://localhost:5173/");
    EXPECT_EQ(send("ours", "{}", "http://localhost:5173/signin"), R"("answered")");
    EXPECT_EQ(send("plugin:event|listen", "{}", "http://localhost:5173/signin"), "null");
    // The other origin gets the same grants and no more: what the embedded page may not do is
    // refused here too.
    EXPECT_EQ(send("plugin:window|show", "{}", "http://localhost:5173/signin"),
              R"(error: plugin:window|show not allowed on window "ambrel")");
    EXPECT_EQ(send("ours", "{}", "http://localhost:5174/"), "error: commands are answered for the app's own page only");
}

TEST_F(HostRules, ThePagesOwnEmitReachesItsWindowWithThePayloadAsSent) {
    // The payload is passed on as JSON of the same value, not as the same text: [1, 2] arrives as
    // [1,2]. Without a payload the listener gets null.
    EXPECT_EQ(send("plugin:event|emit", R"({"event":"kestrune://x","payload":{"a":[1, 2]}})"), "null");
    EXPECT_EQ(send("plugin:event|emit", R"({"event":"kestrune://none"})"), "null");
    EXPECT_EQ(send("plugin:event|emit", R"({"event":"bad name","payload":1})"),
              R"(error: "bad name" is no event name)");
    EXPECT_EQ(send("plugin:event|emit", R"({"payload":1})"),
              "error: invalid argument `event` for command `plugin:event|emit`: missing");
    Strings delivered;
    for (const auto& event : host.events()) delivered.push_back(event.label + " " + event.name + " " + event.payload);
    // Four emits were sent and two arrive: neither the bad name nor the missing one may leave an
    // event.
    EXPECT_EQ(delivered, (Strings{R"(ambrel kestrune://x {"a":[1,2]})", "ambrel kestrune://none null"}));
}

// Both callbacks write into one list, so the comparison at the end checks their order as well as
// their content.
TEST_F(HostRules, ASecondLaunchsLinkGoesToTheListenerBeforeTheLaunchToTheProgram) {
    Strings seen;
    Handlers handlers;
    handlers.on_second_instance = [&](std::vector<std::string> arguments, std::string dir) {
        seen.push_back("launch " + std::to_string(arguments.size()) + " " + dir);
    };
    (void)host.run(std::move(handlers));
    (void)host.register_url_scheme("kestrune");
    host.on_links_opened([&](std::vector<std::string> links) { seen.push_back("links " + links.at(0)); });
    host.second_instance({"/usr/bin/ambrel", " KESTRUNE://invite/a "}, "/home");
    // A link counts only when it is the sole argument after the program's name. With a third
    // argument, or with a scheme that was not registered as in the next call, the listener hears
    // nothing and only the launch is reported.
    host.second_instance({"/usr/bin/ambrel", "kestrune://invite/b", "x"}, "/");
    host.second_instance({"/usr/bin/ambrel", "other://invite/c"}, "/");
    EXPECT_EQ(seen, (Strings{"links kestrune://invite/a", "launch 2 /home", "launch 3 /", "launch 2 /"}));
}

}  // namespace
}  // namespace ambrel::host
