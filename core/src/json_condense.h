// Shortening the long strings of a transcript line that its reader never looks into, before the full parse.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ambrel::json {

// The keys whose string values a reader takes the text of; every other string it reads at most as present.
using StringKeys = std::span<const std::string_view>;

// Strings up to this many bytes (between the quotes) are always left as they stand.
inline constexpr std::size_t kCondenseMinBytes = 64;

// `line` with each longer string written as "" when it is an array element or the value of a key that is not in
// `kept` (object keys themselves, and values under a key written with escapes, are left alone). Each such string
// is checked here as the full parse would check it: its escapes, no unescaped control character, valid UTF-8.
// Everything else is left for the full parse, which so finds the line valid exactly when the original is, with
// the same values wherever the reader looks. The result is `line` itself when nothing was shortened, else it
// lies in `out`; none when a shortened string was not a valid JSON string or the line ends inside a string.
//
// Strings are scanned with the widest vector instructions the processor has, unless `scan` asks for the way that
// works on every processor (for tests of both).
enum class StringScan { Fastest, Portable };
std::optional<std::string_view> condense_line(std::string_view line, StringKeys kept, std::string& out,
                                              StringScan scan = StringScan::Fastest);

}  // namespace ambrel::json
