// Reading a URL's scheme and an app link's text form.
#include "host/app_link.h"

#include <algorithm>
#include <cstdio>

namespace ambrel::host {

namespace {

// Turns text from outside into a link in one normal form, or into nothing when its scheme is not
// listed. launch_link picks the argument, parse_app_link trims and escapes it, and url_scheme
// checks and lowercases the scheme. The cast here keeps bytes from 0x80 up from turning negative
// where char is signed and being trimmed as spaces.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::optional<std::string> url_scheme(std::string_view text) {
    auto colon = text.find(':');
    // Refusing a colon at 0 also guarantees that text[0] exists below.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(text[0])) return std::nullopt;
    std::string scheme;
    for (char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

std::optional<std::string> parse_app_link(std::string_view text, const std::vector<std::string>& schemes) {
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    // Tabs and line breaks go even from the middle, and before the scheme is read, since
    // url_scheme would refuse them.
    std::string cleaned;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    auto scheme = url_scheme(cleaned);
    if (!scheme) return std::nullopt;
    // The scheme is lowercase by now, so the listed schemes must be too.
    if (std::find(schemes.begin(), schemes.end(), *scheme) == schemes.end()) return std::nullopt;
    std::string out = *scheme + ":";
    // Lowercasing kept the length, so this starts just past the colon.
    for (std::size_t i = scheme->size() + 1; i < cleaned.size(); ++i) {
        auto byte = static_cast<unsigned char>(cleaned[i]);
        // '%' is left alone, so "%20" is not escaped twice, while a space becomes "%20" and each
        // byte of a non-ASCII character gets its own escape.
        if (byte <= 0x20 || byte >= 0x7f || byte == '"' || byte == '<' || byte == '>' || byte == '`') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            out += escape;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::optional<std::string> launch_link(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& schemes) {
    // The first argument is skipped, and the link must be the only other one.
    if (arguments.size() != 2) return std::nullopt;
    return parse_app_link(arguments[1], schemes);
}

}  // namespace ambrel::host
