// Reading and writing "window-place": strict on what it accepts, compact in what it writes.
#include "messenger/place.h"

#include <simdjson.h>

#include <array>
#include <limits>

namespace ambrel::messenger {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The integer in `value` when it is one (no fraction, no exponent) within [least, most].
std::optional<std::int64_t> integer_in(element value, std::int64_t least, std::int64_t most) {
    // A number beyond the signed 64-bit range reads as UINT64 and is beyond every field's range anyway.
    std::int64_t number = 0;
    if (value.type() != element_type::INT64 || value.get_int64().get(number) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    if (number < least || number > most) return std::nullopt;
    return number;
}

constexpr std::array<std::string_view, 5> kKeys{"x", "y", "width", "height", "maximized"};

// The five values, in the order of `kKeys`, checked field by field.
std::optional<Place> place_of(const std::array<element, 5>& values) {
    constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();
    const auto x = integer_in(values[0], kMin32, kMax32);
    const auto y = integer_in(values[1], kMin32, kMax32);
    const auto width = integer_in(values[2], 1, kMaxWindowSide);
    const auto height = integer_in(values[3], 1, kMaxWindowSide);
    bool maximized = false;
    if (!x || !y || !width || !height || values[4].get_bool().get(maximized) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return Place{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y), static_cast<std::uint32_t>(*width),
                 static_cast<std::uint32_t>(*height), maximized};
}

}  // namespace

std::optional<Place> parse_place(std::string_view text) {
    // A byte-order mark is no part of JSON text; later simdjson versions skip one, so it is refused here.
    if (text.starts_with("\xef\xbb\xbf")) return std::nullopt;
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;

    std::array<element, 5> values;
    if (root.type() == element_type::ARRAY) {
        simdjson::dom::array array;
        if (root.get_array().get(array) != simdjson::SUCCESS) return std::nullopt;
        if (array.size() != values.size()) return std::nullopt;
        std::size_t i = 0;
        for (const element value : array) values[i++] = value;
        return place_of(values);
    }
    if (root.type() != element_type::OBJECT) return std::nullopt;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    std::array<bool, 5> seen{};
    for (const auto field : object) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (field.key != kKeys[i]) continue;
            if (seen[i]) return std::nullopt;
            seen[i] = true;
            values[i] = field.value;
        }
    }
    for (const bool found : seen) {
        if (!found) return std::nullopt;
    }
    return place_of(values);
}

std::string format_place(const Place& place) {
    return "{\"x\":" + std::to_string(place.x) + ",\"y\":" + std::to_string(place.y) +
           ",\"width\":" + std::to_string(place.width) + ",\"height\":" + std::to_string(place.height) +
           ",\"maximized\":" + (place.maximized ? "true" : "false") + "}";
}

}  // namespace ambrel::messenger
