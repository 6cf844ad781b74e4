// Reading the date-times of transcript lines as Unix milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ambrel {

// The bytes [start, end) of `text` read as a signed decimal integer: one optional "+" or "-", then
// at least one digit and nothing else. None when they are not, when the value does not fit, or
// when `start` or `end` is not a character boundary of `text`.
std::optional<std::int64_t> parse_digits(std::string_view text, std::size_t start, std::size_t end);

// A lenient RFC 3339 date-time ("T" or a blank between date and time, optional fraction, a zone)
// as Unix milliseconds, negative before 1970. Fields are not range-checked: 2025-01-32 is
// 2025-02-01. None when the fixed layout, a field or the zone cannot be read.
std::optional<std::int64_t> parse_timestamp_ms(std::string_view text);

}  // namespace ambrel
