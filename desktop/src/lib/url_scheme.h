// The scheme of a URL as the URL parser reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrel {

// The text before the first ":" in lower case, when it is an ASCII letter followed by letters, digits, "+",
// "-" or "."; none otherwise (no ":", an empty or malformed scheme). The text is taken as it is: trim it first.
std::optional<std::string> url_scheme(std::string_view text);

}  // namespace ambrel
