// Tests of the JSON layer: number rewriting, duplicate keys, depth, buffer release and condensed lines.
#include "json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_numbers.h"

namespace ambrel::json {
namespace {

// Checks the path from JSON text to values: numbers are rewritten where needed, the parser
// enforces depth and size, and the lookup helpers pass a missing result on as an empty one. Later
// tests cover a shortcut that drops long strings before the parse. There the full parser serves as
// the reference: LineDocument must accept the same lines and give the same model, and the portable
// string scan must agree with the fastest one.
struct RewriteCase {
    std::string name;
    std::string text;
    // Empty means that the text needs no change, which is different from a rewritten copy.
    std::optional<std::string> rewritten;
    friend void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }
};

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, RewritesOnlyWhatTheParserCannotHold) {
    // The flag is true for the whole table; with it, an integer -0 becomes -0.0.
    EXPECT_EQ(rewrite_numbers(GetParam().text, true), GetParam().rewritten);
}

// 18446744073709551615 is the largest unsigned 64-bit integer and stays; one more gains ".0" and
// is read as a double. Values beyond a double's range become its largest finite value with their
// sign. Underflow and text inside strings are left alone, and so are malformed numbers such as 01,
// so the parser still sees them as they were. In "\\" the second backslash is itself escaped, so
// the quote after it ends the string.
INSTANTIATE_TEST_SUITE_P(
    Table, RewriteTest,
    testing::Values(
        RewriteCase{"Ordinary", R"({"a":[1,-2,3.5,1e308,-9223372036854775808,18446744073709551615]})", std::nullopt},
        RewriteCase{"BigInteger", R"({"a":18446744073709551616})", R"({"a":18446744073709551616.0})"},
        RewriteCase{"BigNegative", R"([-9223372036854775809])", R"([-9223372036854775809.0])"},
        RewriteCase{"Overflow", R"([1e400,-2.5E+999])", R"([1.7976931348623157e308,-1.7976931348623157e308])"},
        RewriteCase{"HugeInteger", "[" + std::string(400, '7') + "]", "[1.7976931348623157e308]"},
        RewriteCase{"Underflow", R"([1e-400,0.0000e-999])", std::nullopt},
        RewriteCase{"NegativeZero", R"({"a":-0,"b":[ -0 ],"c":-0.0,"d":-0e1})",
                    R"({"a":-0.0,"b":[ -0.0 ],"c":-0.0,"d":-0e1})"},
        RewriteCase{"InsideStrings", R"({"-0":"1e400 \"18446744073709551616\" -0"})", std::nullopt},
        RewriteCase{"EscapedBackslashEndsString", R"(["\\",1e400])", R"(["\\",1.7976931348623157e308])"},
        RewriteCase{"MalformedLeftAlone", R"([01,1.,-,1e400])", R"([01,1.,-,1.7976931348623157e308])"}),
    [](const auto& info) { return info.param.name; });

TEST(NegativeZeroFilter, SeesTokensButNotDates) {
    EXPECT_TRUE(may_hold_negative_zero(R"({"a":-0})"));
    EXPECT_TRUE(may_hold_negative_zero(R"({"a": [1, -0]})"));
    // In the date's offset the -0 follows a digit and in the id it follows a letter, so neither
    // starts a number.
    EXPECT_FALSE(may_hold_negative_zero(R"({"t":"2025-06-01T00:00:00-05:00","id":"a-0b"})"));
    // A fraction, another digit or an exponent after -0 means that it is not the plain integer
    // token.
    EXPECT_FALSE(may_hold_negative_zero(R"({"a":-0.5,"b":-05,"c":-0e2})"));
}

// Texts given to this parser must stay within 1 MiB to reach the checks; buffers above 64 KiB
// count as large when they are released.
Parser line_like_parser() {
    return Parser(
        {.max_depth = 1024, .max_bytes = 1 << 20, .retained_bytes = 64 * 1024, .negative_zero_as_float = true});
}

TEST(Parser, ReadsNumbersTheDomCannotHold) {
    Parser parser = line_like_parser();
    auto root = parser.parse(R"({"big":18446744073709551616,"inf":-1e400,"zero":-0,"count":7})");
    ASSERT_TRUE(root.has_value());
    // The rewritten value is a double, so it is no count, yet as a number it is exact, because 2
    // to the power of 64 fits a double.
    EXPECT_EQ(as_count(field(root, "big")), std::nullopt);
    EXPECT_EQ(as_number(field(root, "big")), 18446744073709551616.0);
    EXPECT_EQ(as_number(field(root, "inf")), -1.7976931348623157e308);
    // Under this parser's flag -0 becomes a floating-point value, so it is not a count either.
    EXPECT_EQ(as_count(field(root, "zero")), std::nullopt);
    EXPECT_EQ(as_count(field(root, "count")), 7u);
}

TEST(Parser, KeepsMinusZeroAnIntegerWhenAsked) {
    Parser parser({.max_depth = 8, .max_bytes = 1024, .retained_bytes = 1024, .negative_zero_as_float = false});
    // With the flag off the token stays an integer and counts as 0.
    EXPECT_EQ(as_count(parser.parse("-0")), 0u);
}

TEST(Parser, RejectsWhatIsNotOneValue) {
    Parser parser = line_like_parser();
    // The explicit length of 3 keeps the NUL byte in the last but one text; without it the string
    // would end at "{}" and be valid.
    for (const std::string& text : std::vector<std::string>{"", " ", "{} {}", "{\"a\":1,}", "[1,]", "{'a':1}", "nul",
                                                            std::string("{}\0", 3), "{\"a\":01}"}) {
        EXPECT_EQ(parser.parse(text), std::nullopt) << text;
    }
    EXPECT_TRUE(parser.parse(" \t\r\n{}\n").has_value());
}

TEST(Parser, DepthIsBounded) {
    Parser parser({.max_depth = 128, .max_bytes = 1 << 20, .retained_bytes = 1 << 20, .negative_zero_as_float = false});
    EXPECT_TRUE(parser.parse(std::string(128, '[') + std::string(128, ']')).has_value());
    EXPECT_FALSE(parser.parse(std::string(129, '[') + std::string(129, ']')).has_value());
    // Half a million braces fit the size limit, so size is not what refuses them; the call must
    // return a failure, not use up the stack.
    EXPECT_FALSE(parser.parse(std::string(500000, '{')).has_value());
}

TEST(Parser, SizeIsBounded) {
    Parser parser({.max_depth = 8, .max_bytes = 1000, .retained_bytes = 1000, .negative_zero_as_float = false});
    // The quotes count: 990 characters make 992 bytes, within the limit of 1000, while the next
    // text has 1002.
    EXPECT_TRUE(parser.parse("\"" + std::string(990, 'x') + "\"").has_value());
    EXPECT_FALSE(parser.parse("\"" + std::string(1000, 'x') + "\"").has_value());
}

TEST(Parser, ReleasesBuffersAfterALargeText) {
    Parser parser = line_like_parser();
    // Half a mebibyte lies between the two limits: small enough to parse, too large for its
    // buffers to be kept.
    std::string large = "[\"" + std::string(512 * 1024, 'x') + "\"]";
    ASSERT_TRUE(parser.parse(large).has_value());
    EXPECT_GE(parser.capacity(), large.size());
    parser.release_large_buffers();
    EXPECT_LT(parser.capacity(), large.size());
    // The parser must still work after the release, growing its buffers again as needed.
    EXPECT_EQ(as_count(parser.parse("[5]")->at(0).value_unsafe()), 5u);
}

TEST(Parser, KeepsBuffersOfOrdinaryTexts) {
    Parser parser = line_like_parser();
    ASSERT_TRUE(parser.parse("[1]").has_value());
    // Capacity after a tiny text is within the retained size, so releasing must leave it as it is
    // and spare the next parse an allocation.
    std::size_t capacity = parser.capacity();
    parser.release_large_buffers();
    EXPECT_EQ(parser.capacity(), capacity);
}

TEST(Lookup, DuplicateKeysMeanTheirLastOccurrence) {
    Parser parser = line_like_parser();
    auto root = parser.parse(R"({"a":1,"b":{"c":"x","c":"y"},"a":2})");
    EXPECT_EQ(as_count(field(root, "a")), 2u);
    EXPECT_EQ(as_string(pointer(root, {"b", "c"})), "y");
    // Results come back in the order of the requested keys, under the same rule that the last
    // duplicate wins.
    auto found = fields(*as_object(root), std::array<std::string_view, 2>{"a", "b"});
    EXPECT_EQ(as_count(found[0]), 2u);
    EXPECT_TRUE(as_object(found[1]).has_value());
}

TEST(Lookup, PointersStepThroughObjectsOnly) {
    Parser parser = line_like_parser();
    auto root = parser.parse(R"({"a":[{"b":1}],"c":{"d":null}})");
    // The value of "a" is an array, and a pointer does not look inside its elements.
    EXPECT_EQ(pointer(root, {"a", "b"}), std::nullopt);
    EXPECT_TRUE(pointer(root, {"c", "d"}).has_value());
    // A key holding null is found but does not count as set, so callers can tell null from
    // absence.
    EXPECT_FALSE(is_set(pointer(root, {"c", "d"})));
    EXPECT_EQ(pointer(root, {"c", "d", "e"}), std::nullopt);
}

// Long strings the reader does not look into are dropped before the full parse, after checks of their own: a line
// must stay valid exactly when the full parse finds it valid, with the same values under the kept keys.
constexpr std::array<std::string_view, 2> kKept = {"model", "type"};

// The valid flag is the table's own claim, checked against the full parser before the shortcut is
// judged.
struct CondenseCase {
    std::string name;
    std::string line;
    bool valid;
    friend void PrintTo(const CondenseCase& c, std::ostream* os) { *os << c.name; }
};

class CondenseTest : public testing::TestWithParam<CondenseCase> {};

TEST_P(CondenseTest, KeepsTheValidityOfTheFullParse) {
    const CondenseCase& c = GetParam();
    Parser parser = line_like_parser();
    const auto full = parser.parse(c.line);
    // Stops on a wrong table entry, so a failure further down points at the condensing and not at
    // the case.
    ASSERT_EQ(full.has_value(), c.valid) << "the full parse disagrees with the table";
    // Copies the text out of the parse result, with "-" for a missing model so that absence on
    // both sides compares equal.
    const std::string model(full ? as_string(field(full, "model")).value_or("-") : "-");
    LineDocument document(c.line, kKept);
    EXPECT_EQ(document.root().has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(as_string(field(document.root(), "model")).value_or("-"), model);
    }
}

// Longer than one 64-byte step of the scan, so that the text is examined across a step.
const std::string kLong(100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, CondenseTest,
    testing::Values(CondenseCase{"Plain", R"({"text":")" + kLong + R"(","model":"m"})", true},
                    CondenseCase{"ControlCharacter", R"({"text":")" + kLong + "\t\"}", false},
                    CondenseCase{"BadEscape", R"({"text":")" + kLong + R"(\x"})", false},
                    CondenseCase{"BadUnicodeEscape", R"({"text":")" + kLong + R"(\u12G4"})", false},
                    CondenseCase{"ShortUnicodeEscapeAtTheEnd", R"({"text":")" + kLong + R"(\u12"})", false},
                    CondenseCase{"InvalidUtf8", R"({"text":")" + kLong + "\xFF\"}", false},
                    CondenseCase{"Overlong", R"({"text":")" + kLong + "\xC0\xAF\"}", false},
                    CondenseCase{"LoneSurrogate", R"({"text":")" + kLong + R"(\ud800"})", true},
                    CondenseCase{"Unterminated", R"({"text":")" + kLong, false},
                    CondenseCase{"EscapedQuoteThenEnd", R"({"text":")" + kLong + R"(\"\\"})", true},
                    CondenseCase{"KeptKeyKeepsItsText", R"({"model":")" + kLong + R"(\n\u00e9"})", true},
                    CondenseCase{"EscapedKeyKeepsItsText", R"({"mod\u0065l":")" + kLong + R"("})", true},
                    CondenseCase{"ArrayElements", R"({"a":[")" + kLong + R"(",")" + kLong + R"("],"model":"m"})", true},
                    CondenseCase{"MissingColon", R"({"text" ")" + kLong + R"("})", false},
                    CondenseCase{"TrailingGarbage", R"({"text":")" + kLong + R"("} x)", false},
                    CondenseCase{"KeyAfterLongValue", R"({"text":")" + kLong + R"(",")" + kLong + R"(":1,"model":"m"})",
                                 true}),
    [](const auto& info) { return info.param.name; });

TEST(Condense, EscapesAcrossTheBlockEdgesEndTheStringWhereTheyShould) {
    // Backslash runs and escaped quotes at every place around the 64-byte steps of the scan.
    Parser parser = line_like_parser();
    // Going up to 139 moves the escape past the 64 and 128 byte edges.
    for (std::size_t before = 0; before < 140; ++before) {
        for (const std::string& escape : {std::string(R"(\")"), std::string(R"(\\)"), std::string(R"(\\\")"),
                                          std::string(R"(\\\\)"), std::string(R"(\u0041)")}) {
            // The 80 characters after the escape keep the string long even when nothing precedes
            // it.
            const std::string text = std::string(before, 'x') + escape + std::string(80, 'y');
            for (const std::string& line :
                 {R"({"text":")" + text + R"(","model":"m"})", R"({"text":")" + text + R"(\","model":"m"})"}) {
                // The second line escapes the closing quote, so the string runs on to the quote
                // before "model" and the rest is malformed. The full parser decides validity for
                // both lines.
                const bool valid = parser.parse(line).has_value();
                LineDocument document(line, kKept);
                ASSERT_EQ(document.root().has_value(), valid) << line;
                if (valid) {
                    EXPECT_EQ(as_string(field(document.root(), "model")), "m") << line;
                }
            }
        }
    }
}

TEST(Condense, ThePortableScanAgreesWithTheFastest) {
    // The processor picks the fastest scan; the one for every other processor must condense the same.
    std::vector<std::string> lines;
    // Steps of three give 47 positions, and with eight pieces 376 lines. Some pieces are harmless
    // escapes, others are errors, and the bare quote ends the string early.
    for (std::size_t before = 0; before < 140; before += 3) {
        for (const std::string& piece :
             {std::string(R"(\")"), std::string(R"(\\)"), std::string(R"(\\\")"), std::string(R"(\u00e9)"),
              std::string(R"(\x)"), std::string("\t"), std::string("\xFF"), std::string(R"(")")}) {
            lines.push_back(R"({"text":")" + std::string(before, 'x') + piece + std::string(90, 'y') +
                            R"(","model":"m"})");
        }
    }
    for (const std::string& line : lines) {
        std::string fastest_out;
        std::string portable_out;
        // Each scan writes to its own buffer, so the second call cannot disturb the text compared
        // below.
        const auto fastest = condense_line(line, kKept, fastest_out, StringScan::Fastest);
        const auto portable = condense_line(line, kKept, portable_out, StringScan::Portable);
        // A scan may refuse a line, but both must refuse the same ones; the texts are compared
        // when there is a result.
        ASSERT_EQ(fastest.has_value(), portable.has_value()) << line;
        if (fastest) {
            EXPECT_EQ(*fastest, *portable) << line;
        }
    }
}

}  // namespace
}  // namespace ambrel::json
