// Tests of the date-time reader and its digit helper.
#include "timestamp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "printable.h"

namespace ambrel {
namespace {

struct TimestampCase {
    std::string text;
    std::optional<std::int64_t> ms;
    friend void PrintTo(const TimestampCase& c, std::ostream* os) { *os << printable(c.text); }
};

class TimestampTest : public testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampTest, ReadsUnixMilliseconds) {
    EXPECT_EQ(parse_timestamp_ms(GetParam().text), GetParam().ms) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimestampTest,
    testing::Values(
        TimestampCase{"2025-06-01T12:00:00Z", 1748779200000}, TimestampCase{"2025-06-01T12:00:00z", 1748779200000},
        TimestampCase{"2025-06-01 12:00:00.5+02:00", 1748772000500},
        TimestampCase{"2025-06-01T12:00:00.25Z", 1748779200250},
        TimestampCase{"2025-06-01T12:00:00.123456Z", 1748779200123},
        TimestampCase{"2025-06-01T12:00:00.999999999Z", 1748779200999},  // dropped, not rounded
        TimestampCase{"1969-12-31T23:59:59.9Z", -100}, TimestampCase{"1970-01-01T00:00:00Z", 0},
        TimestampCase{"0000-03-01T00:00:00Z", -62162035200000}, TimestampCase{"2024-02-29T00:00:00Z", 1709164800000},
        TimestampCase{"2025-06-01T12:00:00-05:30", 1748799000000},
        // Fields are not range-checked; values carry over arithmetically.
        TimestampCase{"2025-01-32T00:00:00Z", 1738368000000}, TimestampCase{"2025-02-01T00:00:00Z", 1738368000000},
        TimestampCase{"2025-06-01T24:00:00Z", 1748822400000},
        // The character between the offset's hours and minutes is not checked.
        TimestampCase{"2025-06-01T12:00:00+05x30", 1748759400000},
        TimestampCase{"2025-06-01T12:00:00+05:30", 1748759400000},
        // What follows the zone is ignored.
        TimestampCase{"2025-06-01T12:00:00Zjunk", 1748779200000},
        TimestampCase{"2025-06-01T12:00:00+00:00[UTC]", 1748779200000},
        // A sign where digits are expected is read as part of the number.
        TimestampCase{"+999-01-01T00:00:00Z", -30641760000000},
        // No zone, an empty fraction, a short offset, a wrong zone letter.
        TimestampCase{"2025-06-01T12:00:00", std::nullopt}, TimestampCase{"2025-06-01T12:00:00.Z", std::nullopt},
        TimestampCase{"2025-06-01T12:00:00.123", std::nullopt}, TimestampCase{"2025-06-01T12:00:00+0530", std::nullopt},
        TimestampCase{"2025-06-01T12:00:00X", std::nullopt}, TimestampCase{"2025-06-01T12:00:00+ab:00", std::nullopt},
        // Layout faults.
        TimestampCase{"2025/06/01T12:00:00Z", std::nullopt}, TimestampCase{"2025-06-01t12:00:00Z", std::nullopt},
        TimestampCase{"2025-06-01T12.00:00Z", std::nullopt}, TimestampCase{"2025-0a-01T12:00:00Z", std::nullopt},
        TimestampCase{"25-06-01T12:00:00Z", std::nullopt}, TimestampCase{"", std::nullopt},
        // A multi-byte character over a field fails instead of being read byte-wise.
        TimestampCase{"2025-06-01T12:00:0\xc3\xa9Z", std::nullopt}));

struct DigitsCase {
    std::string text;
    std::size_t start;
    std::size_t end;
    std::optional<std::int64_t> value;
    friend void PrintTo(const DigitsCase& c, std::ostream* os) {
        *os << printable(c.text) << " [" << c.start << "," << c.end << ")";
    }
};

class DigitsTest : public testing::TestWithParam<DigitsCase> {};

TEST_P(DigitsTest, ReadsSignedDecimal) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_digits(c.text, c.start, c.end), c.value) << c.text << " [" << c.start << "," << c.end << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DigitsTest,
    testing::Values(DigitsCase{"2025", 0, 4, 2025}, DigitsCase{"x-12y", 1, 4, -12}, DigitsCase{"+7", 0, 2, 7},
                    DigitsCase{"007", 0, 3, 7}, DigitsCase{"9223372036854775807", 0, 19, 9223372036854775807},
                    DigitsCase{"-9223372036854775808", 0, 20, std::numeric_limits<std::int64_t>::min()},
                    DigitsCase{"9223372036854775808", 0, 19, std::nullopt}, DigitsCase{"+", 0, 1, std::nullopt},
                    DigitsCase{"-", 0, 1, std::nullopt}, DigitsCase{"12", 1, 1, std::nullopt},
                    DigitsCase{"1 2", 0, 3, std::nullopt}, DigitsCase{"+-1", 0, 3, std::nullopt},
                    DigitsCase{"12", 0, 3, std::nullopt}, DigitsCase{"12", 2, 1, std::nullopt},
                    // "é" is two bytes: index 2 falls inside it.
                    DigitsCase{"1\xc3\xa9", 0, 2, std::nullopt},
                    DigitsCase{"\xc3\xa9"
                               "5",
                               1, 3, std::nullopt},
                    DigitsCase{"\xc3\xa9"
                               "5",
                               2, 3, 5}));

}  // namespace
}  // namespace ambrel
