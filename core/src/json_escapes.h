// Mending string escapes that the DOM parser refuses but JSON allows: lone UTF-16 surrogates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambrel::json {

// `text` with every escaped surrogate that is not half of a high-then-low pair (a lone high or low surrogate,
// or the halves of a reversed pair) written as \ufffd, the replacement character. Such escapes are valid JSON,
// and a writer that cuts a string inside a character produces them. Outside strings nothing changes. None when
// no escape had to change.
std::optional<std::string> mend_lone_surrogates(std::string_view text);

}  // namespace ambrel::json
