// Rewriting JSON number tokens that the DOM parser cannot hold into forms it can.
#include "json_numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace ambrel::json {
namespace {

constexpr std::string_view kLargestDouble = "1.7976931348623157e308";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number token's layout; offsets count from the token's first character.
struct NumberToken {
    std::size_t length = 0;       // the run of number characters
    bool valid = false;           // the run follows the JSON number grammar
    bool integer = false;         // no fraction and no exponent
    std::size_t exponent_at = 0;  // where 'e' or 'E' stands, or 0 without an exponent
};

// Reads the longest run of number characters at the start of `text` and checks it against the
// JSON grammar.
NumberToken scan_number(std::string_view text) {
    NumberToken token;
    std::size_t end = 0;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '-' || text[end] == '+' || text[end] == '.' ||
                                 text[end] == 'e' || text[end] == 'E')) {
        ++end;
    }
    token.length = end;
    bool fraction = false;
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t first = i;
        while (i < end && is_digit(text[i])) ++i;
        return i > first;
    };
    if (i < end && text[i] == '-') ++i;
    if (i < end && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return token;
    }
    if (i < end && text[i] == '.') {
        ++i;
        fraction = true;
        if (!digits()) return token;
    }
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        token.exponent_at = i++;
        if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return token;
    }
    token.valid = i == end;
    token.integer = !fraction && token.exponent_at == 0;
    return token;
}

bool fits_64_bits(std::string_view integer) {
    const char* first = integer.data();
    const char* last = first + integer.size();
    if (integer.front() == '-') {
        std::int64_t value = 0;
        return std::from_chars(first, last, value).ec == std::errc();
    }
    std::uint64_t value = 0;
    return std::from_chars(first, last, value).ec == std::errc();
}

// For a valid number whose magnitude a double cannot hold: whether it is too large (rather than
// too small). Such numbers lie hundreds of decimal orders away from 1, so the position of the
// first significant digit relative to the point, plus the exponent, tells the two apart.
bool magnitude_above_one(std::string_view number, const NumberToken& token) {
    std::string_view mantissa = number.substr(0, token.exponent_at != 0 ? token.exponent_at : number.size());
    if (mantissa.front() == '-') mantissa.remove_prefix(1);
    std::size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    std::int64_t order = 0;
    if (std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
        order = static_cast<std::int64_t>(whole.size() - first);
    } else if (point != std::string_view::npos) {
        order = -static_cast<std::int64_t>(mantissa.substr(point + 1).find_first_not_of('0'));
    }
    std::int64_t exponent = 0;
    if (token.exponent_at != 0) {
        std::string_view digits = number.substr(token.exponent_at + 1);
        bool negative = digits.front() == '-';
        if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
        for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return order + exponent > 0;
}

bool overflows_double(std::string_view number, const NumberToken& token) {
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc::result_out_of_range && magnitude_above_one(number, token);
}

// Appends `number` to `out`, rewritten when the DOM parser could not hold it; true when rewritten.
bool append_number(std::string& out, std::string_view number, const NumberToken& token, bool negative_zero_as_float) {
    if (token.valid) {
        if (token.integer && number == "-0" && negative_zero_as_float) {
            out += "-0.0";
            return true;
        }
        if (overflows_double(number, token)) {
            if (number.front() == '-') out += '-';
            out += kLargestDouble;
            return true;
        }
        if (token.integer && !fits_64_bits(number)) {
            out += number;
            out += ".0";
            return true;
        }
    }
    out += number;
    return false;
}

}  // namespace

bool may_hold_negative_zero(std::string_view text) {
    for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 1)) {
        std::size_t next = at + 2;
        if (next < text.size() &&
            (is_digit(text[next]) || text[next] == '.' || text[next] == 'e' || text[next] == 'E')) {
            continue;
        }
        std::size_t before = at;
        while (before > 0 && is_blank(text[before - 1])) --before;
        if (before > 0 && (text[before - 1] == ':' || text[before - 1] == '[' || text[before - 1] == ',')) return true;
        if (before == 0) return true;  // the whole text may be the number -0
    }
    return false;
}

std::optional<std::string> rewrite_numbers(std::string_view text, bool negative_zero_as_float) {
    std::string out;
    out.reserve(text.size() + 32);
    bool changed = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
        } else if (c == '-' || is_digit(c)) {
            NumberToken token = scan_number(text.substr(i));
            changed |= append_number(out, text.substr(i, token.length), token, negative_zero_as_float);
            i += token.length;
        } else {
            out += c;
            ++i;
        }
    }
    if (!changed) return std::nullopt;
    return out;
}

}  // namespace ambrel::json
