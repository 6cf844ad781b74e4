// Tests of the probe's command line and of the JSON line it prints for a snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_input_monitor.h"
#include "probe/probe_flags.h"
#include "probe/snapshot_json.h"
#include "probe/start_notices.h"

namespace ambrel::probe {
namespace {

// Checks the probe's parts inside the test process, without starting the program. parse turns a
// list of arguments into a variant holding flags, a request for help or an error, and the tests
// pick out the alternative they expect before they look at its contents. The start notices are
// computed from such parsed flags together with a fake file system and a fake input monitor. The
// JSON tests build a snapshot by hand and compare the whole line, so key order counts too. The
// argument views point at string literals and therefore stay valid after the vector is gone.
ParsedFlags parse(std::vector<std::string_view> arguments) { return parse_probe_flags(arguments); }

TEST(ProbeFlags, EveryFlagReachesItsOption) {
    // Mixes both spellings, a value as the next argument and a value after an equals sign, to show
    // that they lead to the same result.
    const auto parsed =
        parse({"--home", "/h", "--claude-config-dirs=/a,/b", "--codex-home", "/c", "--cowork-dir=/w", "--data-dir",
               "/d", "--sample-input", "--once", "--now", "1700000000000", "--last-input=5"});
    const auto* flags = std::get_if<ProbeFlags>(&parsed);
    // get_if gives null for another alternative; the assertion ends the test before the pointer is
    // used.
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->options.home, "/h");
    EXPECT_EQ(flags->options.claude_config_dirs, "/a,/b");
    EXPECT_EQ(flags->options.codex_home, "/c");
    EXPECT_EQ(flags->options.cowork_dir, "/w");
    EXPECT_EQ(flags->options.data_dir, "/d");
    EXPECT_TRUE(flags->options.sample_input);
    // None of the flags above touches disabled_kinds, so it keeps its empty default.
    EXPECT_TRUE(flags->options.disabled_kinds.empty());
    EXPECT_TRUE(flags->once);
    EXPECT_EQ(flags->now_ms, 1'700'000'000'000);
    EXPECT_EQ(flags->last_input_ms, 5);
}

TEST(ProbeFlags, NoFlagsGiveTheEmptyOptions) {
    const auto parsed = parse({});
    const auto* flags = std::get_if<ProbeFlags>(&parsed);
    // An empty command line is valid: it yields flags, not an error or the help request.
    ASSERT_NE(flags, nullptr);
    EXPECT_FALSE(flags->options.sample_input);
    EXPECT_FALSE(flags->options.data_dir);
    EXPECT_FALSE(flags->once);
    EXPECT_FALSE(flags->now_ms);
}

TEST(ProbeFlags, AValueThatBeginsWithTwoDashesNeedsTheEqualsSign) {
    // A single dash does not make a separate argument look like a flag, so -x is taken as the
    // home. Only a leading double dash needs the joined spelling.
    const auto parsed = parse({"--codex-home=--once", "--home", "-x", "--cowork-dir=-"});
    const auto* flags = std::get_if<ProbeFlags>(&parsed);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->options.codex_home, "--once");
    EXPECT_EQ(flags->options.home, "-x");
    EXPECT_EQ(flags->options.cowork_dir, "-");
    // The text after the equals sign was used purely as a value and did not switch on --once as
    // well.
    EXPECT_FALSE(flags->once);
}

TEST(ProbeFlags, HelpIsAskedWithEitherSpelling) {
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"--help"})));
    // Help is also recognised after another valid flag, and the flags read before it are not
    // returned.
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"--once", "-h"})));
}

// One faulty command line and the full text of its error. The message carries neither the
// program's name nor the hint about --help, which show up in the stderr of a real run.
struct BadFlagCase {
    std::vector<std::string_view> arguments;
    std::string message;
};

class ProbeBadFlagTest : public testing::TestWithParam<BadFlagCase> {};

TEST_P(ProbeBadFlagTest, SaysWhatIsWrong) {
    const auto parsed = parse(GetParam().arguments);
    const auto* error = std::get_if<FlagError>(&parsed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, GetParam().message);
}

// Some cases sit close together. A repeated flag is caught across both spellings. An empty value
// after the equals sign counts as given and fails as a number, while a flag at the end of the line
// lacks its value. The 20-digit number exceeds the 64-bit maximum 9223372036854775807. -5 has one
// dash, so it is accepted as a value and then refused as a time before 1970. A bare double dash is
// treated like a flag, not as an end of options.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ProbeBadFlagTest,
    testing::Values(BadFlagCase{{"--hom", "/h"}, "unknown flag '--hom'"},
                    BadFlagCase{{"/h"}, "unexpected argument '/h'"},
                    BadFlagCase{{"--home"}, "flag '--home' needs a value"},
                    BadFlagCase{{"--once=yes"}, "flag '--once' takes no value"},
                    BadFlagCase{{"--home", "/a", "--home=/b"}, "flag '--home' given twice"},
                    BadFlagCase{{"--now", "12s"}, "flag '--now' needs whole Unix milliseconds, not '12s'"},
                    BadFlagCase{{"--last-input="}, "flag '--last-input' needs whole Unix milliseconds, not ''"},
                    BadFlagCase{{"--now", "99999999999999999999"},
                                "flag '--now' needs whole Unix milliseconds, not '99999999999999999999'"},
                    BadFlagCase{{"--codex-home", "--once"},
                                "flag '--codex-home' needs a value, not '--once' "
                                "(write '--codex-home=--once' if that is the value)"},
                    BadFlagCase{{"--home", "--", "/h"},
                                "flag '--home' needs a value, not '--' (write '--home=--' if that is the value)"},
                    BadFlagCase{{"--now", "-5"}, "flag '--now' needs a time from 1970 on, not '-5'"},
                    BadFlagCase{{"--last-input=-1"}, "flag '--last-input' needs a time from 1970 on, not '-1'"}));

TEST(StartNotices, SayWhatIsMissingAndAskTheDisplayOnlyWhenSamplingFromIt) {
    const std::string no_display =
        "no display to sample keyboard and mouse input from; presence comes from prompts only";
    struct Case {
        std::vector<std::string_view> arguments;
        bool display;
        std::vector<std::string> notices;
        // How often the input monitor may be asked: 0 shows that the display was left alone.
        int queries;
    };
    // A fixed --last-input makes the monitor unnecessary, so the third case expects no query
    // despite --sample-input. An empty home gives no notice, and where two notices apply the one
    // about the home comes first.
    const Case cases[] = {
        {{"--home", "/h", "--sample-input"}, true, {}, 1},
        {{"--home", "/h", "--sample-input"}, false, {no_display}, 1},
        {{"--home", "/h", "--sample-input", "--last-input", "5"}, false, {}, 0},
        {{"--home", "/h"}, false, {}, 0},
        {{"--home", ""}, false, {}, 0},
        {{"--home", "/nowhere", "--sample-input"},
         false,
         {"the home folder '/nowhere' does not exist; the agents' folders under it are looked for as they appear",
          no_display},
         1},
        {{"--home", "/file"}, true, {"the home folder '/file' is not a folder"}, 0},
    };
    // The fakes are built anew for each case, so the query counts do not add up across cases.
    for (const Case& c : cases) {
        platform::FakeClock clock;
        platform::FakeFileSystem files(&clock);
        files.add_folder("/h");
        files.write_file("/file", "");
        platform::FakeInputMonitor input;
        // Having an idle time to report stands for a display being present; without this call the
        // monitor acts as if there were none.
        if (c.display) input.set_idle(std::chrono::milliseconds(5));
        // std::get throws when the arguments do not parse, so a mistyped case fails instead of
        // passing unnoticed.
        const auto flags = std::get<ProbeFlags>(parse(c.arguments));
        // Must run before the query count is checked, since this call is what asks the monitor.
        // arguments[1] is the home's value and labels the failing case.
        EXPECT_EQ(start_notices(flags, files, input), c.notices) << c.arguments[1];
        EXPECT_EQ(input.queries(), c.queries) << c.arguments[1];
    }
}

TEST(SnapshotJson, EmptySnapshotHasEveryKeyWithNulls) {
    EXPECT_EQ(snapshot_json(ActivitySnapshot{}),
              R"({"last_activity":null,"buckets":[],"model":null,"surface":null,"counted_tokens":0,)"
              R"("total_tokens":0,"out_per_min":0,"counted_sessions":0,"sessions":0,"state":0,"tool":null})");
}

TEST(SnapshotJson, FullSnapshotKeepsItsValuesAndEscapesTexts) {
    // Uses the limits of the number types: the largest 64-bit count would lose digits if it passed
    // through a double. The model needs escapes for a quote, a backslash, a newline and a control
    // character, while the two UTF-8 bytes of é go through unescaped.
    const ActivitySnapshot snapshot{
        .last_activity = 1'700'000'000'123,
        .buckets = {{-2, 5}, {2'833'333, 18'446'744'073'709'551'615ULL}},
        .model = "gpt-\"5\"\\\n\x01",
        .surface = "caf\xc3\xa9",
        .counted_tokens = 10,
        .total_tokens = 12,
        .out_per_min = 4'294'967'295U,
        .counted_sessions = 2,
        .sessions = 3,
        .state = kBurning,
        .tool = AgentKind::Codex,
    };
    EXPECT_EQ(snapshot_json(snapshot),
              R"({"last_activity":1700000000123,"buckets":[[-2,5],[2833333,18446744073709551615]],)"
              R"("model":"gpt-\"5\"\\\n\u0001","surface":"café","counted_tokens":10,"total_tokens":12,)"
              R"("out_per_min":4294967295,"counted_sessions":2,"sessions":3,"state":2,"tool":2})");
}

}  // namespace
}  // namespace ambrel::probe
