// UTF-8 checks and Unicode white-space trimming for texts from transcripts and options.
#include "text.h"

#include <simdjson.h>

#include <cstdint>
#include <optional>

namespace ambrel {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The character that the bytes at the start of `s` encode, with its length; none when they do not
// encode one.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

std::optional<Decoded> decode_front(std::string_view s) {
    if (s.empty()) return std::nullopt;
    auto lead = static_cast<std::uint8_t>(s[0]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || length > s.size() || !is_valid_utf8(s.substr(0, length))) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<std::uint8_t>(s[i]) & 0x3F);
    return Decoded{c, length};
}

// The last character of `s`, found by stepping back over continuation bytes.
std::optional<Decoded> decode_back(std::string_view s) {
    std::size_t start = s.size();
    for (int steps = 0; start > 0 && steps < 4; ++steps) {
        --start;
        if ((static_cast<std::uint8_t>(s[start]) & 0xC0) != 0x80) break;
    }
    auto decoded = decode_front(s.substr(start));
    if (!decoded || start + decoded->length != s.size()) return std::nullopt;
    return decoded;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return simdjson::validate_utf8(bytes.data(), bytes.size()); }

std::string_view trim_white_space(std::string_view text) {
    while (auto c = decode_front(text)) {
        if (!is_white_space(c->code_point)) break;
        text.remove_prefix(c->length);
    }
    while (auto c = decode_back(text)) {
        if (!is_white_space(c->code_point)) break;
        text.remove_suffix(c->length);
    }
    return text;
}

}  // namespace ambrel
