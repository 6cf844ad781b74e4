// Tests of the evidence file's encoding and its strict decoding.
#include "evidence.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ambrel {
namespace {

// Checks how an evidence file is written as JSON text and how strictly that text is read back.
// Fixed tests compare exact output, a round trip and the minutes gathered from an engine. Two
// tables then drive one parameterized test apiece: texts that must decode to a given EvidenceFile,
// and texts that must give no value. Several limits are held from both sides by near pairs across
// the tables, such as version 4294967295 accepted and 4294967296 refused, so a change to the
// decoder should keep both tables passing.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Compares whole strings, so key order and the absence of white space are part of the format. The
// minutes must appear as plain integers even at both 64-bit ends, where a detour through a double
// would lose digits.
TEST(EvidenceEncoding, IsCompact) {
    EXPECT_EQ(encode_evidence({}), R"({"version":1,"minutes":[]})");
    // The initializer leaves the version out; the 1 in the expected text is the struct's default.
    EXPECT_EQ(encode_evidence({.minutes = {kMin, -1, 0, 29146320, kMax}}),
              R"({"version":1,"minutes":[-9223372036854775808,-1,0,29146320,9223372036854775807]})");
}

TEST(EvidenceEncoding, RoundTrips) {
    EvidenceFile file{.minutes = {kMin, -5, 3, kMax}};
    // decode_evidence returns an optional, so a failed decode is unequal to the file and fails
    // here too.
    EXPECT_EQ(decode_evidence(encode_evidence(file)), file);
}

// Signed order is expected: 9, -3, 4 must come out as -3, 4, 9.
TEST(EvidenceEncoding, CollectsMinutesInAscendingOrder) {
    Engine engine;
    engine.presence_minutes = {9, -3, 4};
    EXPECT_EQ(collect_minutes(engine), (std::vector<std::int64_t>{-3, 4, 9}));
}

// The name becomes part of the test's name, so it must be unique in its table and hold letters,
// digits or underscores.
struct AcceptCase {
    std::string name;
    std::string text;
    EvidenceFile file;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the
    // struct's raw contents.
    friend void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }
};

class EvidenceAcceptTest : public testing::TestWithParam<AcceptCase> {};

TEST_P(EvidenceAcceptTest, Loads) { EXPECT_EQ(decode_evidence(GetParam().text), GetParam().file) << GetParam().text; }

// Unknown keys may repeat and hold numbers no 64-bit type can take, since their values are
// skipped, but nesting still counts: the object plus 127 brackets makes 128 levels, the deepest
// accepted. Minutes keep their order and repeats. A two-item array is read by position, version
// first.
INSTANTIATE_TEST_SUITE_P(
    Table, EvidenceAcceptTest,
    testing::Values(
        AcceptCase{"Compact", R"({"version":1,"minutes":[1,2]})", {1, {1, 2}}},
        AcceptCase{"AnyOrderOtherKeys", R"({"minutes":[5,3],"version":1,"note":"text"})", {1, {5, 3}}},
        AcceptCase{"RepeatedOtherKey", R"({"x":1,"version":1,"x":[{"y":null}],"minutes":[]})", {1, {}}},
        AcceptCase{"TwoItemArray", R"([1,[7,8]])", {1, {7, 8}}},
        AcceptCase{"AnyVersion", R"({"version":7,"minutes":[1]})", {7, {1}}},
        AcceptCase{"VersionRange", R"({"version":4294967295,"minutes":[]})", {4294967295u, {}}},
        AcceptCase{"VersionZero", R"({"version":0,"minutes":[]})", {0, {}}},
        AcceptCase{"UnsortedRepeated", R"({"version":1,"minutes":[3,-3,3]})", {1, {3, -3, 3}}},
        AcceptCase{
            "MinuteRange", R"({"version":1,"minutes":[-9223372036854775808,9223372036854775807]})", {1, {kMin, kMax}}},
        AcceptCase{"White", " \t\r\n{ \"version\" : 1 ,\n\"minutes\" : [ 1 , 2 ] }\n ", {1, {1, 2}}},
        AcceptCase{
            "SkippedValueWithOddNumbers", R"({"version":1,"minutes":[],"x":[1e400,18446744073709551616]})", {1, {}}},
        AcceptCase{"SkippedValue128Deep",
                   R"({"version":1,"minutes":[],"x":)" + std::string(127, '[') + std::string(127, ']') + "}",
                   {1, {}}}),
    [](const auto& info) { return info.param.name; });

struct RejectCase {
    std::string name;
    std::string text;
    friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class EvidenceRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(EvidenceRejectTest, LoadsNothing) {
    // A refusal is an empty optional, never a partly filled file.
    EXPECT_EQ(decode_evidence(GetParam().text), std::nullopt) << GetParam().text;
}

// The two known keys are required and may not repeat, unlike other keys. Numbers must be written
// as integers, so 1.0 and 1e0 fail although their value is whole. 9223372036854775808 is one above
// the largest minute, and 128 brackets inside the object make 129 levels, one too deep. A form
// feed is not JSON white space.
INSTANTIATE_TEST_SUITE_P(
    Table, EvidenceRejectTest,
    testing::Values(RejectCase{"Empty", ""}, RejectCase{"Blank", " \n"}, RejectCase{"NoMinutes", R"({"version":1})"},
                    RejectCase{"NoVersion", R"({"minutes":[]})"},
                    RejectCase{"MinutesTwice", R"({"version":1,"minutes":[],"minutes":[]})"},
                    RejectCase{"VersionTwice", R"({"version":1,"version":1,"minutes":[]})"},
                    RejectCase{"VersionFraction", R"({"version":1.0,"minutes":[]})"},
                    RejectCase{"VersionExponent", R"({"version":1e0,"minutes":[]})"},
                    RejectCase{"VersionNegative", R"({"version":-1,"minutes":[]})"},
                    RejectCase{"VersionTooLarge", R"({"version":4294967296,"minutes":[]})"},
                    RejectCase{"VersionText", R"({"version":"1","minutes":[]})"},
                    RejectCase{"VersionNull", R"({"version":null,"minutes":[]})"},
                    RejectCase{"MinuteFraction", R"({"version":1,"minutes":[1.5]})"},
                    RejectCase{"MinuteExponent", R"({"version":1,"minutes":[1e3]})"},
                    RejectCase{"MinuteTooLarge", R"({"version":1,"minutes":[9223372036854775808]})"},
                    RejectCase{"MinuteTooSmall", R"({"version":1,"minutes":[-9223372036854775809]})"},
                    RejectCase{"MinuteFarBeyond", R"({"version":1,"minutes":[99999999999999999999999]})"},
                    RejectCase{"MinuteText", R"({"version":1,"minutes":["5"]})"},
                    RejectCase{"MinuteNull", R"({"version":1,"minutes":[null]})"},
                    RejectCase{"MinutesNotArray", R"({"version":1,"minutes":5})"},
                    RejectCase{"TrailingComma", R"({"version":1,"minutes":[],})"}, RejectCase{"OneItemArray", R"([1])"},
                    RejectCase{"ThreeItemArray", R"([1,[],2])"},
                    RejectCase{"SecondValue", R"({"version":1,"minutes":[]} {})"},
                    RejectCase{"TrailingText", R"({"version":1,"minutes":[]}x)"}, RejectCase{"Number", "1"},
                    RejectCase{"Text", R"("minutes")"}, RejectCase{"Null", "null"}, RejectCase{"True", "true"},
                    RejectCase{"FormFeed", "\f{\"version\":1,\"minutes\":[]}"},
                    RejectCase{"SkippedValue129Deep", R"({"version":1,"minutes":[],"x":)" + std::string(128, '[') +
                                                          std::string(128, ']') + "}"},
                    RejectCase{"UnquotedKey", R"({version:1,"minutes":[]})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ambrel
