// Rewriting JSON number tokens that the DOM parser cannot hold into forms it can.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrel::json {

// Whether `text` may hold the number token -0 (a cheap test; strings can give false positives).
bool may_hold_negative_zero(std::string_view text);

// `text` with its number tokens made readable by the DOM parser, keeping what they mean to us:
// an integer beyond 64 bits becomes the same digits with ".0" (a valid number, but never a
// count); a number beyond the double range becomes the largest double of its sign (it compares
// the same way with every time we hold); with `negative_zero_as_float`, -0 becomes -0.0 (it has a
// sign, so it is no count). Strings are left alone. None when no token had to change.
std::optional<std::string> rewrite_numbers(std::string_view text, bool negative_zero_as_float);

}  // namespace ambrel::json
