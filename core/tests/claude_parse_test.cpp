// Tests of the Claude Code line parser: records, human prompts, output de-duplication.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse.h"

namespace ambrel {
namespace {

// The current time lies 100 seconds after the lines' time, so a stored time shows which of the two
// the parser took.
constexpr std::int64_t kNow = 1748779300000;
constexpr std::int64_t kNoon = 1748779200000;  // 2025-06-01T12:00:00Z

// The record expected for a line built from `kUser`. A user line leaves the turn running whether
// or not a human wrote it, so only the prompt flag varies.
ActivityRecord user_record(bool human) {
    return {.time_ms = kNoon, .surface = "cli", .human_prompt = human, .turn_state = TurnState::Running};
}

struct LineCase {
    // Becomes the suffix of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    std::string name;
    std::string line;
    // Empty when the line must yield no record at all, which differs from a record with default
    // fields.
    std::optional<ActivityRecord> record;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class ClaudeLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ClaudeLineTest, YieldsRecord) {
    SeenOutputs seen;
    // The whole record is compared, so a field that a case leaves out must have its default value
    // in the result too.
    EXPECT_EQ(parse_claude_line(GetParam().line, seen, kNow), GetParam().record);
}

// The braces are left out on purpose: a case adds "{" in front, then further keys, and closes the
// object itself.
const std::string kUser = R"("type":"user","timestamp":"2025-06-01T12:00:00Z","entrypoint":"cli")";

// A user line loses its human flag through a tool result key in either spelling, even when null,
// through a true meta, sidechain or compact summary flag, or through a tool_result object in its
// content. The text "true" is no flag. An origin is judged before promptSource: kind "human" wins
// over "system", and any other kind shown is not human. Assistant lines end the turn on
// "end_turn", while a null, odd or missing stop reason leaves it running. The synthetic model
// always ends it here, and its name and 99 tokens are dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClaudeLineTest,
    testing::Values(
        LineCase{"UserPrompt", "{" + kUser + R"(,"message":{"role":"user","content":"fix it"}})", user_record(true)},
        LineCase{"ToolUseResultNull", "{" + kUser + R"(,"toolUseResult":null})", user_record(false)},
        LineCase{"ToolUseResultSnake", "{" + kUser + R"(,"tool_use_result":"x"})", user_record(false)},
        LineCase{"IsMeta", "{" + kUser + R"(,"isMeta":true})", user_record(false)},
        LineCase{"IsMetaText", "{" + kUser + R"(,"isMeta":"true"})", user_record(true)},
        LineCase{"IsSidechain", "{" + kUser + R"(,"isSidechain":true})", user_record(false)},
        LineCase{"IsSidechainFalse", "{" + kUser + R"(,"isSidechain":false})", user_record(true)},
        LineCase{"IsCompactSummary", "{" + kUser + R"(,"isCompactSummary":true})", user_record(false)},
        LineCase{"ToolResultContent",
                 "{" + kUser + R"(,"message":{"content":[{"type":"text"},{"type":"tool_result","content":"ok"}]}})",
                 user_record(false)},
        LineCase{"TextContentOnly", "{" + kUser + R"(,"message":{"content":[{"type":"text"},"tool_result"]}})",
                 user_record(true)},
        LineCase{"OriginHuman", "{" + kUser + R"(,"origin":{"kind":"human"},"promptSource":"system"})",
                 user_record(true)},
        LineCase{"OriginOther", "{" + kUser + R"(,"origin":{"kind":"hook"}})", user_record(false)},
        LineCase{"OriginNotText", "{" + kUser + R"(,"origin":{"kind":1},"promptSource":"system"})", user_record(false)},
        LineCase{"PromptSourceSystem", "{" + kUser + R"(,"promptSource":"system"})", user_record(false)},
        LineCase{"PromptSourceUser", "{" + kUser + R"(,"promptSource":"user"})", user_record(true)},
        LineCase{"NoTimeNoSurface", R"({"type":"user","timestamp":12,"entrypoint":false})",
                 ActivityRecord{.human_prompt = true, .turn_state = TurnState::Running}},
        LineCase{
            "AssistantEnded",
            R"({"type":"assistant","timestamp":"2025-06-01T12:00:00Z","message":{"model":"m1","stop_reason":"end_turn","usage":{"output_tokens":7}}})",
            ActivityRecord{.time_ms = kNoon, .model = "m1", .output_tokens = 7, .turn_state = TurnState::Ended}},
        LineCase{"AssistantToolUse", R"({"type":"assistant","message":{"model":"m1","stop_reason":"tool_use"}})",
                 ActivityRecord{.model = "m1", .turn_state = TurnState::Running}},
        LineCase{"AssistantPauseTurn", R"({"type":"assistant","message":{"stop_reason":"pause_turn"}})",
                 ActivityRecord{.turn_state = TurnState::Running}},
        LineCase{"AssistantStopNull", R"({"type":"assistant","message":{"stop_reason":null}})",
                 ActivityRecord{.turn_state = TurnState::Running}},
        LineCase{"AssistantStopNotText", R"({"type":"assistant","message":{"stop_reason":3}})",
                 ActivityRecord{.turn_state = TurnState::Running}},
        LineCase{"AssistantMessageNotObject", R"({"type":"assistant","message":"hello","entrypoint":"vscode"})",
                 ActivityRecord{.surface = "vscode", .turn_state = TurnState::Running}},
        LineCase{"AssistantModelNotText", R"({"type":"assistant","message":{"model":5}})",
                 ActivityRecord{.turn_state = TurnState::Running}},
        LineCase{
            "Synthetic",
            R"({"type":"assistant","entrypoint":"cli","message":{"model":"<synthetic>","stop_reason":"tool_use","usage":{"output_tokens":99}}})",
            ActivityRecord{.surface = "cli", .turn_state = TurnState::Ended}},
        LineCase{"AssistantWithoutMessage", R"({"type":"assistant","timestamp":"2025-06-01T12:00:00Z"})", std::nullopt},
        LineCase{"OtherType", R"({"type":"summary","summary":"x"})", std::nullopt},
        LineCase{"TypeNotText", R"({"type":["user"]})", std::nullopt},
        LineCase{"NoType", R"({"message":{}})", std::nullopt},
        LineCase{"NotAnObject", R"(["type","user"])", std::nullopt},
        LineCase{"NotJson", R"({"type":"user")", std::nullopt},
        LineCase{"TrailingValue", R"({"type":"user"} {})", std::nullopt}, LineCase{"Empty", "", std::nullopt},
        // Duplicate keys mean their last occurrence.
        LineCase{"DuplicateTypeLastWins", R"({"type":"assistant","type":"user"})",
                 ActivityRecord{.human_prompt = true, .turn_state = TurnState::Running}},
        LineCase{"DuplicateCountLastWins",
                 R"({"type":"assistant","message":{"usage":{"output_tokens":5,"output_tokens":9}}})",
                 ActivityRecord{.output_tokens = 9, .turn_state = TurnState::Running}},
        LineCase{"DuplicateMetaLastWins", "{" + kUser + R"(,"isMeta":true,"isMeta":false})", user_record(true)}),
    [](const auto& info) { return info.param.name; });

// Only a number written as a non-negative integer within 64 bits is a count; the line itself
// stays valid whatever its numbers are.
struct CountCase {
    std::string name;
    // Pasted into the line as raw JSON, so a case for text has to bring its own quotes.
    std::string count;
    // Zero for a count that is refused; the record itself is still expected.
    std::uint64_t tokens;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class ClaudeCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(ClaudeCountTest, ReadsOnlyPlainIntegers) {
    SeenOutputs seen;
    // The line has neither a message id nor a request id, so de-duplication stays out of the way
    // and the result is the count as read.
    std::string line = R"({"type":"assistant","message":{"usage":{"output_tokens":)" + GetParam().count + R"(}}})";
    auto record = parse_claude_line(line, seen, kNow);
    // A refused count must not cost the record, and the checks below dereference it, so the test
    // stops here when it is missing.
    ASSERT_TRUE(record.has_value()) << line;
    EXPECT_EQ(record->output_tokens, GetParam().tokens);
    EXPECT_EQ(record->turn_state, TurnState::Running);
}

// 18446744073709551615 is the largest 64-bit value and is read in full; one more gives 0 and is
// not clamped to the maximum. "12.0" and "1e2" are whole in value but not written as integers, so
// they give 0 as well.
INSTANTIATE_TEST_SUITE_P(Counts, ClaudeCountTest,
                         testing::Values(CountCase{"Plain", "12", 12}, CountCase{"Zero", "0", 0},
                                         CountCase{"Largest", "18446744073709551615", 18446744073709551615ULL},
                                         CountCase{"BeyondSixtyFourBits", "18446744073709551616", 0},
                                         CountCase{"FarBeyond", std::string(400, '9'), 0},
                                         CountCase{"Negative", "-5", 0}, CountCase{"NegativeZero", "-0", 0},
                                         CountCase{"Fraction", "12.0", 0}, CountCase{"Exponent", "1e2", 0},
                                         CountCase{"BeyondDoubles", "1e400", 0}, CountCase{"Text", "\"12\"", 0},
                                         CountCase{"Null", "null", 0}, CountCase{"Bool", "true", 0}),
                         [](const auto& info) { return info.param.name; });

// With the default ids, repeated calls describe the same message at different counts. There is no
// timestamp, so the parser has to fall back on the current time.
std::string message_line(std::uint64_t count, std::string_view id = "msg_1", std::string_view request = "req_1") {
    return R"({"type":"assistant","requestId":")" + std::string(request) + R"(","message":{"id":")" + std::string(id) +
           R"(","model":"m","usage":{"output_tokens":)" + std::to_string(count) + "}}}";
}

// The lines are parsed in order against one map, and a second call with the same map continues
// where the first stopped. A line without a record throws at `value()` and fails the test.
std::vector<std::uint64_t> added(const std::vector<std::string>& lines, SeenOutputs& seen) {
    std::vector<std::uint64_t> tokens;
    for (const auto& line : lines) tokens.push_back(parse_claude_line(line, seen, kNow).value().output_tokens);
    return tokens;
}

TEST(ClaudeDeduplication, CountsOnlyTheGrowthOfOneMessage) {
    SeenOutputs seen;
    // The first 5 count in full, then 12 - 5 = 7, the repeat adds 0 and 30 - 12 = 18. The sum is
    // 30, the largest count seen.
    EXPECT_EQ(added({message_line(5), message_line(12), message_line(12), message_line(30)}, seen),
              (std::vector<std::uint64_t>{5, 7, 0, 18}));
    // A count below the largest adds nothing and must not lower it: if 25 replaced 30, the second
    // line would add 5 again.
    EXPECT_EQ(added({message_line(25), message_line(30)}, seen), (std::vector<std::uint64_t>{0, 0}));
    // The key is the message id and the request id joined by the byte 0x1F.
    EXPECT_EQ(seen.at("msg_1\x1freq_1").largest, 30u);
    // Another request of the same message id is another key.
    EXPECT_EQ(added({message_line(4, "msg_1", "req_2")}, seen), (std::vector<std::uint64_t>{4}));
}

TEST(ClaudeDeduplication, LinesWithoutIdsAddTheirFullCount) {
    SeenOutputs seen;
    std::string line = R"({"type":"assistant","message":{"usage":{"output_tokens":8}}})";
    // Without ids there is nothing to recognise a repeat by, so the same line counts twice and no
    // entry is made.
    EXPECT_EQ(added({line, line}, seen), (std::vector<std::uint64_t>{8, 8}));
    EXPECT_TRUE(seen.empty());
}

TEST(ClaudeDeduplication, OneIdIsEnoughForAKey) {
    SeenOutputs seen;
    EXPECT_EQ(added({message_line(8, "", "req"), message_line(8, "", "req")}, seen),
              (std::vector<std::uint64_t>{8, 0}));
    // The separator stays when the message id is empty, so a key with only a request id begins
    // with it.
    EXPECT_TRUE(seen.contains("\x1freq"));
}

TEST(ClaudeDeduplication, AdvisorIterationsCountUnderTheirOwnParts) {
    SeenOutputs seen;
    std::string line =
        R"({"type":"assistant","requestId":"r","message":{"id":"m","usage":{"output_tokens":3,"iterations":[)"
        R"({"type":"advisor_message","output_tokens":40},{"type":"message","output_tokens":1000},"advisor_message",)"
        R"({"type":"advisor_message","output_tokens":10}]}}})";
    // 3 + 40 + 10 = 53. The iteration of type "message" with its 1000 tokens and the bare string
    // are passed over.
    EXPECT_EQ(parse_claude_line(line, seen, kNow)->output_tokens, 53u);
    EXPECT_EQ(seen.at("m\x1fr").largest, 3u);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of "advisor0" would become part of it. "\x1freq" needs no split, since "r" is no hex digit.
    EXPECT_EQ(seen.at("m\x1fr\x1f"
                      "advisor0")
                  .largest,
              40u);
    // The number counts advisor entries only: this one stands at index 3 of the array but is the
    // second advisor, hence 1.
    EXPECT_EQ(seen.at("m\x1fr\x1f"
                      "advisor1")
                  .largest,
              10u);
    EXPECT_EQ(seen.size(), 3u);
    // The same line again adds nothing under any of its three keys.
    EXPECT_EQ(parse_claude_line(line, seen, kNow)->output_tokens, 0u);
}

TEST(ClaudeDeduplication, EntryKeepsTheTimeItWasFirstSeen) {
    SeenOutputs seen;
    parse_claude_line(message_line(5), seen, kNow);  // no line time: the current time
    EXPECT_EQ(seen.at("msg_1\x1freq_1").first_seen_ms, kNow);
    std::string later = R"({"type":"assistant","timestamp":"2025-06-01T12:00:00Z","requestId":"req_1",)"
                        R"("message":{"id":"msg_1","usage":{"output_tokens":9}}})";
    // The count grows from 5 to 9 and adds 4. The line's own time is earlier than the stored one,
    // yet the entry keeps the time of its first sighting.
    EXPECT_EQ(parse_claude_line(later, seen, kNow + 1)->output_tokens, 4u);
    EXPECT_EQ(seen.at("msg_1\x1freq_1").first_seen_ms, kNow);

    // With an empty map the same line creates the entry, and its timestamp is then preferred to
    // the current time.
    SeenOutputs fresh;
    parse_claude_line(later, fresh, kNow);
    EXPECT_EQ(fresh.at("msg_1\x1freq_1").first_seen_ms, kNoon);
}

TEST(ClaudeDeduplication, ZeroCountLeavesTheMapAlone) {
    SeenOutputs seen;
    // A zero count returns before an entry is made, even though both ids are there.
    EXPECT_EQ(output_token_delta("id", "req", "", 0, seen, kNow), 0u);
    EXPECT_TRUE(seen.empty());
    // The largest 64-bit count passes through whole on its first sighting, and its repeat gives 0,
    // so neither step may wrap around.
    EXPECT_EQ(output_token_delta("id", "req", "", 18446744073709551615ULL, seen, kNow), 18446744073709551615ULL);
    EXPECT_EQ(output_token_delta("id", "req", "", 18446744073709551615ULL, seen, kNow), 0u);
}

// A lone UTF-16 surrogate escape is valid JSON: the line counts, and kept text holds U+FFFD in its place.
struct SurrogateCase {
    std::string name;
    std::string escaped;  // the text as written in the line
    std::string kept;     // the text as read
    friend void PrintTo(const SurrogateCase& c, std::ostream* os) { *os << c.name; }
};

class ClaudeSurrogateTest : public testing::TestWithParam<SurrogateCase> {};

TEST_P(ClaudeSurrogateTest, LineCountsWithTheTextMended) {
    const std::string& escaped = GetParam().escaped;
    // Once in a short kept text, once in a long text the parser never reads, once in a prompt of the next line.
    std::string line = R"({"type":"assistant","message":{"id":"msg_s","model":")" + escaped +
                       R"(","content":[{"type":"text","text":")" + std::string(4000, 'x') + escaped +
                       R"("}],"usage":{"output_tokens":7}},"requestId":"req_s"})";
    SeenOutputs seen;
    auto record = parse_claude_line(line, seen, kNow);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->model, GetParam().kept);
    EXPECT_EQ(record->output_tokens, 7u);
    // The record keeps no prompt text, so the mended line must equal the ordinary human prompt's
    // record.
    std::string prompt = "{" + kUser + R"(,"message":{"role":"user","content":"cut )" + escaped + R"("}})";
    EXPECT_EQ(parse_claude_line(prompt, seen, kNow), user_record(true));
}

// U+FFFD in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// High surrogates run from D800 to DBFF and low ones from DC00 to DFFF, and only a high one
// directly followed by a low one makes a character. The reversed pair therefore gives two
// replacements, while in "HighBeforeAPair" the first escape is replaced and D83D with DE00 still
// forms U+1F600. In the last case the backslash is itself escaped, so the letters after it are
// plain text and stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Escapes, ClaudeSurrogateTest,
    testing::Values(SurrogateCase{"LoneHigh", R"(a\ud800b)", "a" + kReplacement + "b"},
                    SurrogateCase{"LoneHighAtTheEnd", R"(a\uD83D)", "a" + kReplacement},
                    SurrogateCase{"LoneLow", R"(\udc00x)", kReplacement + "x"},
                    SurrogateCase{"ReversedPair", R"(\ude00\ud83d)", kReplacement + kReplacement},
                    SurrogateCase{"HighBeforeAnotherEscape", R"(\ud800\u0041\n)", kReplacement + "A\n"},
                    SurrogateCase{"HighBeforeAPair", R"(\ud800\ud83d\ude00)", kReplacement + "\xF0\x9F\x98\x80"},
                    SurrogateCase{"PairKept", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
                    SurrogateCase{"EscapedBackslashIsNoEscape", R"(\\ud800)", R"(\ud800)"}),
    [](const auto& info) { return info.param.name; });

TEST(ClaudeLine, OddNumbersElsewhereDoNotLoseTheRecord) {
    SeenOutputs seen;
    // 1e400 exceeds a double and the two ids exceed 64 bits, but none of them is a field the
    // record uses. The numbers inside the text must not be mistaken for real ones.
    std::string line = R"({"type":"assistant","cost":1e400,"ids":[18446744073709551616,-99999999999999999999],)"
                       R"("text":"-0 and 1e400 inside a text","message":{"usage":{"output_tokens":6}}})";
    auto record = parse_claude_line(line, seen, kNow);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->output_tokens, 6u);
}

TEST(ClaudeLine, DeepNestingFailsWithoutHarm) {
    SeenOutputs seen;
    // 200000 nested arrays must come back as a line without a record, not exhaust the stack.
    std::string deep = R"({"type":"user","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ(parse_claude_line(deep, seen, kNow), std::nullopt);
    // 500 levels are still accepted, so the parser's depth limit has to lie between the two sizes.
    std::string nested = R"({"type":"user","x":)" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_TRUE(parse_claude_line(nested, seen, kNow).has_value());
}

}  // namespace
}  // namespace ambrel
