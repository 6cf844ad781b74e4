// The Desktop Entry rules for string values, shared by every entry the program writes or reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrel::platform::linux_host {

// `value` as a string value: '\\', newline, tab and carriage return written as "\\\\", "\\n", "\\t", "\\r".
// An Exec value's own quoting (quote_argument) comes first; this escapes its backslashes once more.
std::string escape_entry_string(std::string_view value);

// The value a string value stands for: "\\s", "\\n", "\\t", "\\r" and "\\\\" resolved; none when a backslash
// starts anything else or ends the value.
std::optional<std::string> unescape_entry_string(std::string_view value);

}  // namespace ambrel::platform::linux_host
