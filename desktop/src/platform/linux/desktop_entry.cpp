// The Desktop Entry rules for string values.
#include "platform/linux/desktop_entry.h"

namespace ambrel::platform::linux_host {

// Converts between plain text and the escaped form of a desktop entry's string value. Both
// functions make one pass and share no state; whatever this one writes, unescape_entry_string
// turns back into the same text.
std::string escape_entry_string(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> unescape_entry_string(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Moves on to the character after the backslash. Consuming both at once makes an escaped
        // backslash followed by "n" a backslash and an "n", not a newline.
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace ambrel::platform::linux_host
