// The evidence file's contents: the presence minutes as compact JSON, and its strict reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"

namespace ambrel {

inline constexpr std::string_view kEvidenceFileName = "keyboard-minutes.json";

struct EvidenceFile {
    std::uint32_t version = 1;
    std::vector<std::int64_t> minutes{};  // Unix minutes; ascending when written

    friend bool operator==(const EvidenceFile&, const EvidenceFile&) = default;
};

// {"version":V,"minutes":[m1,m2,...]} with no white space and no line break.
std::string encode_evidence(const EvidenceFile& file);

// The file's content read strictly: an object with "version" and "minutes" once each (other keys
// skipped), or the array [version, minutes]; a version that is an unsigned 32-bit integer;
// minutes that are signed 64-bit integers; nesting of at most 128 levels. None on anything else.
std::optional<EvidenceFile> decode_evidence(std::string_view text);

// The presence minutes in ascending order, as the evidence file holds them.
std::vector<std::int64_t> collect_minutes(const Engine& engine);

}  // namespace ambrel
