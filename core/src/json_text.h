// JSON string literals for texts that may come from outside: escaped, and with invalid UTF-8 replaced. Shared by
// the tracker's probe, the application manifest and the shell.
#pragma once

#include <string>
#include <string_view>

namespace ambrel {

// Appends `text` to `out` as a JSON string literal in double quotes: the quotation mark and the reverse solidus
// escaped, \b \t \n \f \r by their short escapes, every other control character below 0x20 as \u00xx (lower-case
// hex), everything else as UTF-8 unchanged. Each maximal ill-formed byte sequence becomes one U+FFFD, so the
// result is always well-formed UTF-8.
void append_json_string(std::string& out, std::string_view text);

// `text` as a JSON string literal of its own, as `append_json_string` writes it.
std::string json_string(std::string_view text);

}  // namespace ambrel
