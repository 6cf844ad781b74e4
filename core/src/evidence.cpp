// The evidence file's contents: the presence minutes as compact JSON, and its strict reading.
#include "evidence.h"

#include <charconv>
#include <limits>

#include "json.h"

namespace ambrel {
namespace {

using simdjson::dom::element_type;

constexpr std::size_t kMaxDepth = 128;

// An integer literal in the signed 64-bit range (fractions, exponents and larger integers fail).
std::optional<std::int64_t> integer(const json::Value& value) {
    // simdjson gives 1.0 and 1e3 the type DOUBLE and integers above the signed range UINT64, so
    // this one check rejects them all and makes the unchecked read below valid.
    if (value.type() != element_type::INT64) return std::nullopt;
    return value.get_int64().value_unsafe();
}

// The range is checked before the narrowing cast, which would otherwise turn 4294967296 into
// version 0.
std::optional<std::uint32_t> read_version(const json::Value& value) {
    auto n = integer(value);
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// One element that is not an integer fails the whole list. An empty array gives an empty list, and
// order and duplicates stay as read.
std::optional<std::vector<std::int64_t>> read_minutes(const json::Value& value) {
    auto items = json::as_array(value);
    if (!items) return std::nullopt;
    std::vector<std::int64_t> minutes;
    for (json::Value item : *items) {
        auto minute = integer(item);
        if (!minute) return std::nullopt;
        minutes.push_back(*minute);
    }
    return minutes;
}

std::optional<EvidenceFile> read(const json::Value& version, const json::Value& minutes) {
    auto v = read_version(version);
    auto m = read_minutes(minutes);
    if (!v || !m) return std::nullopt;
    return EvidenceFile{*v, std::move(*m)};
}

}  // namespace

std::string encode_evidence(const EvidenceFile& file) {
    std::string text = "{\"version\":" + std::to_string(file.version) + ",\"minutes\":[";
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits
    // and its error code needs no check. No terminating null is written, hence the append up to
    // `end`.
    char digits[24];
    for (std::size_t i = 0; i < file.minutes.size(); ++i) {
        if (i > 0) text += ',';
        auto end = std::to_chars(digits, digits + sizeof digits, file.minutes[i]).ptr;
        text.append(digits, end);
    }
    text += "]}";
    return text;
}

std::optional<EvidenceFile> decode_evidence(std::string_view text) {
    json::Parser parser({
        .max_depth = kMaxDepth,
        .max_bytes = simdjson::SIMDJSON_MAXSIZE_BYTES,
        .retained_bytes = simdjson::SIMDJSON_MAXSIZE_BYTES,
        .negative_zero_as_float = false,
    });
    auto root = parser.parse(text);
    if (auto items = json::as_array(root)) {
        // The size is checked first, so both unchecked element reads below are in range; [1,[5,6]]
        // reads as version 1 with minutes 5 and 6.
        if (items->size() != 2) return std::nullopt;
        return read(items->at(0).value_unsafe(), items->at(1).value_unsafe());
    }
    auto object = json::as_object(root);
    if (!object) return std::nullopt;
    std::optional<json::Value> version;
    std::optional<json::Value> minutes;
    for (auto member : *object) {
        // Points at the variable this key fills, so that one repeat check serves both keys in
        // whichever order they come.
        std::optional<json::Value>* slot = member.key == "version"   ? &version
                                           : member.key == "minutes" ? &minutes
                                                                     : nullptr;
        if (!slot) continue;
        if (*slot) return std::nullopt;  // a repeated "version" or "minutes"
        *slot = member.value;
    }
    if (!version || !minutes) return std::nullopt;
    return read(*version, *minutes);
}

// The set iterates in ascending order without duplicates, so no sort is needed. Nothing is pruned
// here: minutes stay included until prune_windows drops them.
std::vector<std::int64_t> collect_minutes(const Engine& engine) {
    return {engine.presence_minutes.begin(), engine.presence_minutes.end()};
}

}  // namespace ambrel
