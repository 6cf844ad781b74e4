// Mending string escapes that the DOM parser refuses but JSON allows: lone UTF-16 surrogates.
#include "json_escapes.h"

#include <cstdint>

namespace ambrel::json {
namespace {

constexpr std::string_view kReplacement = "\\ufffd";
constexpr std::size_t kEscapeLength = 6;  // \uXXXX

// The code unit of the \uXXXX escape at `at`, when one stands there.
std::optional<std::uint32_t> unicode_escape(std::string_view text, std::size_t at) {
    if (text.size() - at < kEscapeLength || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    std::uint32_t unit = 0;
    for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> mend_lone_surrogates(std::string_view text) {
    std::string out;
    bool changed = false;
    bool in_string = false;
    std::size_t copied = 0;  // text before this is in `out` already
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            in_string = !in_string;
            ++i;
            continue;
        }
        if (!in_string || c != '\\') {
            ++i;
            continue;
        }
        const auto unit = unicode_escape(text, i);
        if (!unit || !(is_high_surrogate(*unit) || is_low_surrogate(*unit))) {
            i += 2;  // any other escape, kept as it stands
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = unicode_escape(text, i + kEscapeLength);
            if (next && is_low_surrogate(*next)) {
                i += 2 * kEscapeLength;  // a pair
                continue;
            }
        }
        if (!changed) out.reserve(text.size());
        out.append(text.substr(copied, i - copied)).append(kReplacement);
        changed = true;
        i += kEscapeLength;
        copied = i;
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

}  // namespace ambrel::json
