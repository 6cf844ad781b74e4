// Rules of the host boundary that every implementation shares.
#include "host/host.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace ambrel::host {

bool valid_event_name(std::string_view name) {
    // Explicit ASCII ranges keep the answer independent of the locale and refuse any non-ASCII
    // byte.
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    };
    // all_of is true for an empty range, hence the separate test.
    return !name.empty() && std::all_of(name.begin(), name.end(), allowed);
}

namespace {

// "scheme://authority" of an absolute address, lower-cased; none without "://".
std::optional<std::string> origin_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
    std::string origin(url.substr(0, authority_end));
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

}  // namespace

bool same_origin(std::string_view a, std::string_view b) {
    const auto first = origin_of(a);
    return first && first == origin_of(b);
}

}  // namespace ambrel::host
