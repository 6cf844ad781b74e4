// Reading a URL's scheme.
#include "lib/url_scheme.h"

namespace ambrel {

// Checks the text before the first colon character by character, lower-casing as it goes by ASCII
// ranges, so the locale plays no part: "HTTPS:x" gives "https", "1a:x" gives none.
std::optional<std::string> url_scheme(std::string_view text) {
    auto colon = text.find(':');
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

}  // namespace ambrel
