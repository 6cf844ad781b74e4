// App links as the host reads them: a URL's scheme, a link's text form, the link a launch carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::host {

// The text before the first ":" in lower case, when it is an ASCII letter followed by letters, digits, "+",
// "-" or "."; none otherwise (no ":", an empty or malformed scheme). The text is taken as it is: trim it first.
std::optional<std::string> url_scheme(std::string_view text);

// A link of one of `schemes` in the URL parser's text form: leading and trailing blanks and controls trimmed,
// tabs and line ends dropped, the scheme in lower case, and bytes outside printable ASCII (and blanks)
// percent-encoded. None when the text has no scheme or another one.
std::optional<std::string> parse_app_link(std::string_view text, const std::vector<std::string>& schemes);

// The link a launch carries: only when its arguments are the program path and one more that parses as a
// link of `schemes`.
std::optional<std::string> launch_link(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& schemes);

}  // namespace ambrel::host
