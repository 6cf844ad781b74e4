// UTF-8 checks and Unicode white-space trimming for texts from transcripts and options.
#pragma once

#include <string_view>

namespace ambrel {

bool is_valid_utf8(std::string_view bytes);

// `text` without the Unicode White_Space characters at both ends. Trimming stops at a byte that
// does not begin a well-formed character.
std::string_view trim_white_space(std::string_view text);

}  // namespace ambrel
