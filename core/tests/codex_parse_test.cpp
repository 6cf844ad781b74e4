// Tests of the Codex rollout parser: record kinds, token totals, forked replays, attribution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse.h"

namespace ambrel {
namespace {

// The time that the helpers below write into their lines, and so the one expected in their
// records.
constexpr std::int64_t kNoon = 1748779200000;  // 2025-06-01T12:00:00Z

// `payload` is raw JSON: a case can pass an object or, to test a wrong type, a quoted text.
std::string event(const std::string& payload) {
    return R"({"timestamp":"2025-06-01T12:00:00Z","type":"event_msg","payload":)" + payload + "}";
}

// An absent argument leaves its object out altogether. With both absent the info is "{}", which is
// not the null info that other tests pass. The input tokens are there to show that they are not
// added to the output count.
std::string token_count(std::optional<std::uint64_t> total, std::optional<std::uint64_t> last) {
    std::string info = "{";
    if (total) info += R"("total_token_usage":{"input_tokens":10,"output_tokens":)" + std::to_string(*total) + "}";
    if (total && last) info += ",";
    if (last) info += R"("last_token_usage":{"output_tokens":)" + std::to_string(*last) + "}";
    return event(R"({"type":"token_count","info":)" + info + "}}");
}

std::uint64_t tokens_of(const std::string& line, CodexFields& codex) {
    auto record = parse_codex_line(line, codex);
    // The gtest assertions that stop a test need a function returning void, so this one only
    // records the failure, and the return below falls back to 0.
    EXPECT_TRUE(record.has_value()) << line;
    return record ? record->output_tokens : 0;
}

struct CodexCase {
    std::string name;
    std::string line;
    // Empty when the line yields no record, though it may still change the parser's state.
    std::optional<ActivityRecord> record;
    friend void PrintTo(const CodexCase& c, std::ostream* os) { *os << c.name; }
};

class CodexLineTest : public testing::TestWithParam<CodexCase> {};

TEST_P(CodexLineTest, YieldsRecord) {
    // A model and an originator are set beforehand so that the records can show both being carried
    // over from earlier lines. With the session's meta line marked as seen, the "SessionMeta" case
    // is a later one.
    CodexFields codex{.codex_model = "gpt", .codex_originator = "cli", .codex_meta_seen = true};
    EXPECT_EQ(parse_codex_line(GetParam().line, codex), GetParam().record);
}

// Model and surface come from the state the test sets up, not from the line.
ActivityRecord running(bool human = false) {
    return {
        .time_ms = kNoon, .model = "gpt", .surface = "cli", .human_prompt = human, .turn_state = TurnState::Running};
}

ActivityRecord ended() { return {.time_ms = kNoon, .model = "gpt", .surface = "cli", .turn_state = TurnState::Ended}; }

// A null payload still makes a response item, but a missing one does not. Likewise a null or
// missing token info gives no record, while an info of the wrong type gives a running one without
// tokens. User messages and started tasks are human unless the attribution names a parent turn.
// Completed and aborted tasks and turns all end the turn. The turn context and the session meta
// give no record, whatever they do to the state.
INSTANTIATE_TEST_SUITE_P(
    Lines, CodexLineTest,
    testing::Values(
        CodexCase{"ResponseItem",
                  R"({"timestamp":"2025-06-01T12:00:00Z","type":"response_item","payload":{"type":"reasoning"}})",
                  running()},
        CodexCase{"ResponseItemPayloadNull",
                  R"({"timestamp":"2025-06-01T12:00:00Z","type":"response_item","payload":null})", running()},
        CodexCase{"NoPayload", R"({"timestamp":"2025-06-01T12:00:00Z","type":"response_item"})", std::nullopt},
        CodexCase{"TypeNotText", R"({"type":7,"payload":{}})", std::nullopt},
        CodexCase{"UnknownType", R"({"type":"compacted","payload":{}})", std::nullopt},
        CodexCase{"UserMessage", event(R"({"type":"user_message","message":"hi"})"), running(true)},
        CodexCase{"TaskStarted", event(R"({"type":"task_started"})"), running(true)},
        CodexCase{"TaskStartedAttributionNull", event(R"({"type":"task_started","turn_attribution":null})"),
                  running(true)},
        CodexCase{"TaskStartedByAgent", event(R"({"type":"task_started","turn_attribution":{"parent_turn_id":"t1"}})"),
                  running(false)},
        CodexCase{"TaskComplete", event(R"({"type":"task_complete"})"), ended()},
        CodexCase{"TurnComplete", event(R"({"type":"turn_complete"})"), ended()},
        CodexCase{"TaskAborted", event(R"({"type":"task_aborted"})"), ended()},
        CodexCase{"TurnAborted", event(R"({"type":"turn_aborted"})"), ended()},
        CodexCase{"OtherEvent", event(R"({"type":"agent_reasoning","text":"x"})"), std::nullopt},
        CodexCase{"EventTypeNotText", event(R"({"type":null})"), std::nullopt},
        CodexCase{"EventPayloadNotObject", event(R"("task_complete")"), std::nullopt},
        CodexCase{"TokenCountInfoNull", event(R"({"type":"token_count","info":null})"), std::nullopt},
        CodexCase{"TokenCountNoInfo", event(R"({"type":"token_count"})"), std::nullopt},
        CodexCase{"TokenCountInfoNotObject", event(R"({"type":"token_count","info":5})"), running()},
        CodexCase{"TurnContext", R"({"type":"turn_context","payload":{"model":"o5"}})", std::nullopt},
        CodexCase{"SessionMeta", R"({"type":"session_meta","payload":{"originator":"x"}})", std::nullopt},
        CodexCase{"NotJson", R"({"type":"response_item","payload":{})", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(CodexTokens, TotalsBecomeIncrements) {
    CodexFields codex;
    std::vector<std::uint64_t> tokens;
    // From 100 to 100 adds 0 and from 100 to 150 adds 50. At 120 the total has gone down, so the
    // last usage of 20 counts instead, and 120 becomes the new base: 200 - 120 = 80.
    for (auto [total, last] : std::vector<std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>>{
             {100, 100}, {100, std::nullopt}, {150, 50}, {120, 20}, {200, std::nullopt}}) {
        tokens.push_back(tokens_of(token_count(total, last), codex));
    }
    EXPECT_EQ(tokens, (std::vector<std::uint64_t>{100, 0, 50, 20, 80}));
    EXPECT_EQ(codex.codex_total_output, 200u);
}

TEST(CodexTokens, WithoutTotalOnlyTheLastCounts) {
    CodexFields codex{.codex_total_output = 70};
    // A last usage alone is added as it stands and does not move the stored total, so the next
    // total is still compared with 70.
    EXPECT_EQ(tokens_of(token_count(std::nullopt, 9), codex), 9u);
    // The info is an empty object here, which gives a record with 0 tokens where a null info gives
    // none.
    EXPECT_EQ(tokens_of(token_count(std::nullopt, std::nullopt), codex), 0u);
    EXPECT_EQ(codex.codex_total_output, 70u);
}

TEST(CodexTokens, TotalThatWentDownWithoutLastAddsNothing) {
    CodexFields codex{.codex_total_output = 500};
    EXPECT_EQ(tokens_of(token_count(300, std::nullopt), codex), 0u);
    // The lower total is stored although it added nothing; later growth is measured from 300, not
    // from 500.
    EXPECT_EQ(codex.codex_total_output, 300u);
}

TEST(CodexTokens, NullInfoLeavesTheTotal) {
    CodexFields codex{.codex_total_output = 70};
    // There is no record to compare, so the stored total is checked separately below.
    EXPECT_EQ(parse_codex_line(event(R"({"type":"token_count","info":null})"), codex), std::nullopt);
    EXPECT_EQ(codex.codex_total_output, 70u);
}

TEST(CodexTokens, SignedOrOddTotalsAreNoCounts) {
    // -0 has a sign, so it is no total: the last counts as when the total is missing.
    CodexFields codex{.codex_total_output = 40};
    std::string line = event(R"({"type":"token_count","info":{"total_token_usage":{"output_tokens":-0},)"
                             R"("last_token_usage":{"output_tokens":3}}})");
    // If -0 were read as a total of 0, the stored 40 would be overwritten and the next total
    // counted from 0.
    EXPECT_EQ(tokens_of(line, codex), 3u);
    EXPECT_EQ(codex.codex_total_output, 40u);
    // This total is above the 64-bit maximum and there is no last usage to fall back on, so
    // nothing is added and the stored total stays.
    std::string huge =
        event(R"({"type":"token_count","info":{"total_token_usage":{"output_tokens":99999999999999999999}}})");
    EXPECT_EQ(tokens_of(huge, codex), 0u);
    EXPECT_EQ(codex.codex_total_output, 40u);
}

// The line's own time is noon. A payload can carry another timestamp, which lets the tests tell
// the two sources apart.
std::string session_meta(const std::string& payload) {
    return R"({"timestamp":"2025-06-01T12:00:00Z","type":"session_meta","payload":)" + payload + "}";
}

// `started_at` is raw JSON, so a quoted text or a number too large for a double can be passed.
std::string task_started(const std::string& started_at) {
    return event(R"({"type":"task_started","started_at":)" + started_at + "}");
}

TEST(CodexReplay, ForkedRolloutCountsNothingOfItsParentsHistory) {
    CodexFields codex;
    EXPECT_EQ(parse_codex_line(session_meta(R"({"forked_from_id":"abc","timestamp":"2025-06-01T11:00:00.500Z",)"
                                            R"("originator":"codex_cli_rs"})"),
                               codex),
              std::nullopt);
    // One hour before noon is 1748775600 seconds. The payload's time is preferred to the line's,
    // and its half second is dropped.
    const std::int64_t fork_s = (kNoon - 3600000) / 1000;
    EXPECT_EQ(codex.codex_fork_start_s, fork_s);
    EXPECT_EQ(codex.codex_originator, "codex_cli_rs");

    EXPECT_EQ(tokens_of(token_count(100, 100), codex), 0u);
    // Replayed totals add no tokens but are still stored. Without that, the first total after the
    // replay would count the parent's tokens as new.
    EXPECT_EQ(codex.codex_total_output, 100u);
    EXPECT_EQ(tokens_of(token_count(std::nullopt, 7), codex), 0u);
    // A prompt in the replay was typed in the parent session, so it is not counted as human again.
    EXPECT_FALSE(parse_codex_line(event(R"({"type":"user_message"})"), codex)->human_prompt);

    // A task that started before the fork is part of the replay: a bare running record.
    EXPECT_EQ(parse_codex_line(task_started(std::to_string(fork_s - 1) + ".5"), codex),
              (ActivityRecord{.time_ms = kNoon, .turn_state = TurnState::Running}));
    // A start that is not a number cannot show that the replay is over, so it goes on.
    EXPECT_EQ(parse_codex_line(task_started("\"late\""), codex),
              (ActivityRecord{.time_ms = kNoon, .turn_state = TurnState::Running}));
    EXPECT_TRUE(codex.codex_fork_start_s.has_value());

    // The first task at or after the fork ends the replay.
    EXPECT_EQ(
        parse_codex_line(task_started(std::to_string(fork_s)), codex),
        (ActivityRecord{
            .time_ms = kNoon, .surface = "codex_cli_rs", .human_prompt = true, .turn_state = TurnState::Running}));
    // The fork start doubles as the replay's marker: while it holds a value, lines count as
    // replayed, and clearing it ends that.
    EXPECT_FALSE(codex.codex_fork_start_s.has_value());
    // 160 - 100 = 60, measured from the total stored during the replay.
    EXPECT_EQ(tokens_of(token_count(160, 60), codex), 60u);
    EXPECT_TRUE(parse_codex_line(event(R"({"type":"user_message"})"), codex)->human_prompt);
}

TEST(CodexReplay, StartedAtBeyondDoublesComparesAsInfinite) {
    // Setting the fork start by hand puts the parser in the middle of a replay without a session
    // meta line.
    CodexFields codex{.codex_fork_start_s = 1748779200, .codex_meta_seen = true};
    // A start below the range of doubles is earlier than any fork, so the replay continues; the
    // positive one below is later than any and ends it.
    parse_codex_line(task_started("-1e400"), codex);
    EXPECT_TRUE(codex.codex_fork_start_s.has_value());
    parse_codex_line(task_started("1e400"), codex);
    EXPECT_FALSE(codex.codex_fork_start_s.has_value());
}

TEST(CodexReplay, StartedAtBeyondSixtyFourBitsIsStillANumber) {
    CodexFields codex{.codex_fork_start_s = 1748779200, .codex_meta_seen = true};
    // This is one more than the 64-bit maximum. As a token count it would be refused, but a start
    // time is only compared, so its size is enough to end the replay.
    parse_codex_line(task_started("18446744073709551616"), codex);
    EXPECT_FALSE(codex.codex_fork_start_s.has_value());
}

TEST(CodexSessionMeta, OnlyTheFirstCounts) {
    CodexFields codex;
    parse_codex_line(session_meta(R"({"originator":"first"})"), codex);
    parse_codex_line(session_meta(R"({"originator":"second","forked_from_id":"x"})"), codex);
    // The whole state is compared, which also proves that the second line's fork id started no
    // replay.
    EXPECT_EQ(codex, (CodexFields{.codex_originator = "first", .codex_meta_seen = true}));
}

TEST(CodexSessionMeta, ForkStartFallsBackToTheLineTimeThenToNothing) {
    CodexFields codex;
    parse_codex_line(session_meta(R"({"thread_source":"subagent","timestamp":"yesterday"})"), codex);
    // The payload's time cannot be read, so the line's noon is taken.
    EXPECT_EQ(codex.codex_fork_start_s, kNoon / 1000);
    EXPECT_EQ(codex.codex_originator, std::nullopt);

    CodexFields untimed;
    // Neither the payload nor the line has a time. The meta line still counts as seen, but without
    // a fork start there is no replay to leave out.
    parse_codex_line(R"({"type":"session_meta","payload":{"parent_thread_id":"p"}})", untimed);
    EXPECT_TRUE(untimed.codex_meta_seen);
    EXPECT_EQ(untimed.codex_fork_start_s, std::nullopt);
}

TEST(CodexSessionMeta, ForkStartRoundsDownBefore1970) {
    CodexFields codex;
    parse_codex_line(session_meta(R"({"forked_from_id":"x","timestamp":"1969-12-31T23:59:59.900Z"})"), codex);
    // The time is 100 ms before the epoch, or -0.1 seconds. Rounding down gives -1, where plain
    // integer division would give 0.
    EXPECT_EQ(codex.codex_fork_start_s, -1);
}

TEST(CodexTurnContext, SetsOrClearsTheModel) {
    CodexFields codex{.codex_model = "old"};
    parse_codex_line(R"({"type":"turn_context","payload":{"model":"new"}})", codex);
    EXPECT_EQ(codex.codex_model, "new");
    // A null model clears the stored one, so later records carry no model instead of the outdated
    // "old" or "new".
    parse_codex_line(R"({"type":"turn_context","payload":{"model":null}})", codex);
    EXPECT_EQ(codex.codex_model, std::nullopt);
}

struct JudgeCase {
    std::string name;
    // A bare JSON value, not a transcript line: the judging functions are called directly, without
    // the line parser.
    std::string json;
    bool expected;
    friend void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }
};

// A table of JSON values and what a judging function says of each.
class JudgeTest : public testing::TestWithParam<JudgeCase> {
protected:
    std::optional<json::Value> value() { return parser_.parse(GetParam().json); }

private:
    // A fixture is built anew for each test, so every case has its own parser.
    json::Parser parser_{{.max_depth = 64, .max_bytes = 4096, .retained_bytes = 4096, .negative_zero_as_float = true}};
};

// Each judging function has a fixture class of its own, because gtest ties a table to the
// fixture's name; with a shared class every table would run against both functions.
class SubagentTest : public JudgeTest {};

TEST_P(SubagentTest, Judges) { EXPECT_EQ(is_subagent_session(value()), GetParam().expected) << GetParam().json; }

// A fork or parent id counts unless it is null or blank text, and U+3000 is blank too. Values that
// are not text count, even 0 and {}. A blank fork id does not settle the matter: the parent id is
// still looked at. The thread source must match in exact case. Under "source", any "subagent"
// value but null counts, even false.
INSTANTIATE_TEST_SUITE_P(Table, SubagentTest,
                         testing::Values(JudgeCase{"ForkedFrom", R"({"forked_from_id":"abc"})", true},
                                         JudgeCase{"ForkedFromBlank", R"({"forked_from_id":" \t\u3000"})", false},
                                         JudgeCase{"ForkedFromEmpty", R"({"forked_from_id":""})", false},
                                         JudgeCase{"ForkedFromNull", R"({"forked_from_id":null})", false},
                                         JudgeCase{"ForkedFromNumber", R"({"forked_from_id":0})", true},
                                         JudgeCase{"ForkedFromObject", R"({"forked_from_id":{}})", true},
                                         JudgeCase{"BlankForkThenParent",
                                                   R"({"forked_from_id":" ","parent_thread_id":"p"})", true},
                                         JudgeCase{"ParentBlank", R"({"parent_thread_id":"  "})", false},
                                         JudgeCase{"ThreadSource", R"({"thread_source":"subagent"})", true},
                                         JudgeCase{"ThreadSourceOtherCase", R"({"thread_source":"SubAgent"})", false},
                                         JudgeCase{"SourceSubagent", R"({"source":{"subagent":"review"}})", true},
                                         JudgeCase{"SourceSubagentFalse", R"({"source":{"subagent":false}})", true},
                                         JudgeCase{"SourceSubagentNull", R"({"source":{"subagent":null}})", false},
                                         JudgeCase{"SourceText", R"({"source":"subagent"})", false},
                                         JudgeCase{"Plain", R"({"id":"x","originator":"cli"})", false},
                                         JudgeCase{"NotAnObject", R"(["forked_from_id"])", false}),
                         [](const auto& info) { return info.param.name; });

class HumanTurnTest : public JudgeTest {};

TEST_P(HumanTurnTest, Judges) { EXPECT_EQ(is_human_turn(value()), GetParam().expected) << GetParam().json; }

// An attribution is human unless something in it speaks against it, so null, text and {} all pass.
// A trigger is searched for its words without regard to case, which is why "via-Automation" is
// caught inside a longer text. The dotted capital I (U+0130) is not taken for an "i", so that
// trigger does not match and stays human. Null or numeric triggers are ignored.
INSTANTIATE_TEST_SUITE_P(Table, HumanTurnTest,
                         testing::Values(JudgeCase{"Null", "null", true}, JudgeCase{"Text", R"("cron")", true},
                                         JudgeCase{"EmptyObject", "{}", true},
                                         JudgeCase{"AgentPath", R"({"initiating_agent_path":"a/b"})", false},
                                         JudgeCase{"AgentPathNull", R"({"initiating_agent_path":null})", true},
                                         JudgeCase{"ParentTurn", R"({"parent_turn_id":"t"})", false},
                                         JudgeCase{"TriggerScheduledCron", R"({"turn_trigger":"Scheduled Cron Job"})",
                                                   false},
                                         JudgeCase{"TriggerManual", R"({"turn_trigger":"manual"})", true},
                                         JudgeCase{"TriggerHeartbeat", R"({"turn_trigger":"HEARTBEAT"})", false},
                                         JudgeCase{"TriggerAutomation", R"({"turn_trigger":"via-Automation"})", false},
                                         JudgeCase{"TriggerSubAgent", R"({"turn_trigger":"subagent"})", false},
                                         JudgeCase{"TriggerDottedI", "{\"turn_trigger\":\"AUTOMAT\xc4\xb0ON\"}", true},
                                         JudgeCase{"TriggerNull", R"({"turn_trigger":null})", true},
                                         JudgeCase{"TriggerNumber", R"({"turn_trigger":3})", true},
                                         JudgeCase{"OtherKeys", R"({"user":"me"})", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ambrel
