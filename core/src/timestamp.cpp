// Reading the date-times of transcript lines as Unix milliseconds.
#include "timestamp.h"

#include "arith.h"

namespace ambrel {
namespace {

// A UTF-8 continuation byte has the top bits 10, so an index on one lies inside a character. The
// end of the text counts as a boundary; an index beyond it does not.
bool is_char_boundary(std::string_view text, std::size_t index) {
    if (index == text.size()) return true;
    return index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 to the proleptic Gregorian (year, month, day), counting years from March in
// 400-year eras of 146,097 days. Out-of-range months and days carry over arithmetically.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the year's end. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306 and
    // day of era 135,080; 4 * 146,097 + 135,080 is 719,468, the constant that makes that date day
    // 0.
    year -= month <= 2 ? 1 : 0;
    // Rounding down keeps the year of the era within 0 to 399 for negative years too.
    std::int64_t era = floor_div(year, 400);
    std::int64_t year_of_era = year - era * 400;
    std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
    std::int64_t day_of_year = floor_div(153 * month_from_march + 2, 5) + day - 1;
    std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_digits(std::string_view text, std::size_t start, std::size_t end) {
    if (start > end || !is_char_boundary(text, start) || !is_char_boundary(text, end)) return std::nullopt;
    std::string_view s = text.substr(start, end - start);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        // Accumulate toward the sign so that the most negative value still fits.
        int digit = c - '0';
        if (__builtin_mul_overflow(value, 10, &value) ||
            (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<std::int64_t> parse_timestamp_ms(std::string_view text) {
    // The length test comes first, as it makes the fixed positions readable: 19 characters of date
    // and time and at least one of zone.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto year = parse_digits(text, 0, 4);
    auto month = parse_digits(text, 5, 7);
    auto day = parse_digits(text, 8, 10);
    auto hour = parse_digits(text, 11, 13);
    auto minute = parse_digits(text, 14, 16);
    auto second = parse_digits(text, 17, 19);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

    std::int64_t millis = 0;
    std::size_t zone = 19;
    if (text[19] == '.') {
        std::size_t end = 20;
        while (end < text.size() && is_digit(text[end])) ++end;
        std::size_t digits = end - 20;
        if (digits == 0) return std::nullopt;
        // Missing digits count as zero and those past the third are dropped: ".5" gives 500,
        // ".1239" gives 123.
        for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (i < digits ? text[20 + i] - '0' : 0);
        zone = end;
    }

    if (zone >= text.size()) return std::nullopt;
    std::int64_t offset_minutes = 0;
    char sign = text[zone];
    if (sign == '+' || sign == '-') {
        if (text.size() - zone < 6) return std::nullopt;
        auto hours = parse_digits(text, zone + 1, zone + 3);
        auto minutes = parse_digits(text, zone + 4, zone + 6);
        if (!hours || !minutes) return std::nullopt;
        offset_minutes = *hours * 60 + *minutes;
        if (sign == '-') offset_minutes = -offset_minutes;
    } else if (sign != 'Z' && sign != 'z') {
        return std::nullopt;
    }

    // Every field has at most four characters, so none of this can overflow.
    std::int64_t days = days_from_civil(*year, *month, *day);
    // Local time is ahead of UTC by the offset, so the offset is taken off: 00:30:00+01:00 gives
    // 1800 - 3600 = -1800, which reaches into the previous day.
    std::int64_t seconds = *hour * 3600 + *minute * 60 + *second - offset_minutes * 60;
    // The fraction is added before 1970 as well: 1969-12-31T23:59:59.250Z is -86,400,000 +
    // 86,399,000 + 250 = -750.
    return days * 86'400'000 + seconds * 1000 + millis;
}

}  // namespace ambrel
