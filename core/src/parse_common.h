// Field readings that both transcript line parsers share.
#pragma once

#include <optional>
#include <string>

#include "json.h"
#include "timestamp.h"

namespace ambrel {

// A line's "timestamp" value as Unix ms, when it is a text that parse_timestamp_ms accepts.
inline std::optional<std::int64_t> line_time(const std::optional<json::Value>& timestamp) {
    auto text = json::as_string(timestamp);
    return text ? parse_timestamp_ms(*text) : std::nullopt;
}

// A text value copied out of the parser's document.
inline std::optional<std::string> owned_string(const std::optional<json::Value>& value) {
    auto text = json::as_string(value);
    if (!text) return std::nullopt;
    return std::string(*text);
}

}  // namespace ambrel
