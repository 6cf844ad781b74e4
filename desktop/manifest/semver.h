// Semantic versions: parsing "MAJOR.MINOR.PATCH[-PRE][+BUILD]", their text form and their precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::manifest {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // dot-separated pre-release identifiers
    std::vector<std::string> build;  // build metadata; no part of the precedence

    // The version in `text`, strictly by the semantic-versioning rules (no "v", no leading zeros, no
    // blanks), or none.
    static std::optional<SemVer> parse(std::string_view text);

    // The usual dotted text form.
    std::string to_string() const;
};

// Precedence: the three numbers, then a release above its pre-releases, then the pre-release identifiers
// (numbers numerically and below words, words in ASCII order, a shorter list first). Build metadata is ignored,
// so two versions differing only in it compare equal.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace ambrel::manifest
