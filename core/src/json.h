// Validating JSON parsing (simdjson's DOM) and the lookups the transcript readers share.
#pragma once

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json_condense.h"

namespace ambrel::json {

using Value = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

struct ParserLimits {
    std::size_t max_depth;        // deeper nesting fails the parse
    std::size_t max_bytes;        // longer texts fail the parse
    std::size_t retained_bytes;   // buffers grown for longer texts are released after use
    bool negative_zero_as_float;  // read -0 as a float: it has a sign, so it is no count
};

// A DOM parser for one text at a time: a parse replaces the previous document. The DOM is built
// without recursion, so deep nesting costs no stack; its depth and size are still bounded.
class Parser {
public:
    explicit Parser(ParserLimits limits);

    // `text` as exactly one JSON value, valid until the next parse or release. Numbers that the DOM
    // cannot hold (see json_numbers.h) do not make the text fail.
    std::optional<Value> parse(std::string_view text);

    // Frees the buffers when the last text made them grow past `retained_bytes`.
    void release_large_buffers();

    // The longest text the buffers currently hold without growing.
    std::size_t capacity() const { return parser_.capacity(); }

private:
    void allocate_initial();
    simdjson::simdjson_result<Value> parse_as_is(std::string_view text);

    ParserLimits limits_;
    simdjson::dom::parser parser_;
};

// The calling thread's parser for transcript lines (lines up to the reader's 32 MiB limit).
Parser& line_parser();

// One transcript line parsed by the calling thread's line parser, after its long strings outside `kept_strings`
// were shortened (see json_condense.h). Its large buffers are released when the document goes, so only one may be
// alive per thread.
class LineDocument {
public:
    LineDocument(std::string_view line, StringKeys kept_strings);
    ~LineDocument();
    LineDocument(const LineDocument&) = delete;
    LineDocument& operator=(const LineDocument&) = delete;

    const std::optional<Value>& root() const { return root_; }

private:
    Parser& parser_;
    std::optional<Value> root_;
};

// Key lookups. A key that occurs more than once in an object means its last occurrence, as for a
// reader that builds a map; every lookup goes through these so the rule holds everywhere.
std::optional<Value> field(Object object, std::string_view key);
std::optional<Value> field(Value value, std::string_view key);
std::optional<Value> field(const std::optional<Value>& value, std::string_view key);

// The values of several keys of one object, found in one pass (last occurrence wins).
template <std::size_t N>
std::array<std::optional<Value>, N> fields(Object object, const std::array<std::string_view, N>& keys) {
    std::array<std::optional<Value>, N> found;
    for (auto member : object) {
        for (std::size_t i = 0; i < N; ++i) {
            if (member.key == keys[i]) {
                found[i] = member.value;
                break;
            }
        }
    }
    return found;
}

// A JSON Pointer made of object keys only ("/usage/output_tokens" is {"usage", "output_tokens"}).
std::optional<Value> pointer(const std::optional<Value>& value, std::initializer_list<std::string_view> keys);

std::optional<Object> as_object(const std::optional<Value>& value);
std::optional<Array> as_array(const std::optional<Value>& value);
std::optional<std::string_view> as_string(const std::optional<Value>& value);
// Any JSON number as a double.
std::optional<double> as_number(const std::optional<Value>& value);
// A count: a number written as a non-negative integer (no sign, fraction or exponent) that fits
// in 64 bits. Every other value is no count.
std::optional<std::uint64_t> as_count(const std::optional<Value>& value);
// The JSON boolean true (the text "true" is not).
bool is_true(const std::optional<Value>& value);
// Present with any value but null.
bool is_set(const std::optional<Value>& value);

}  // namespace ambrel::json
