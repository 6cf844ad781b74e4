// Validating JSON parsing (simdjson's DOM) and the lookups the transcript readers share.
#include "json.h"

#include <algorithm>
#include <string>
#include <utility>

#include "json_escapes.h"
#include "json_numbers.h"

namespace ambrel::json {
namespace {

constexpr std::size_t kInitialCapacity = 64 * 1024;
// Buffers grown past this for one transcript line are given back afterwards.
constexpr std::size_t kRetainedLineBytes = 1024 * 1024;

using simdjson::dom::element_type;

// Whether a parse failed on a number the DOM cannot hold; later simdjson releases tell an integer beyond 64 bits
// apart from the other number errors.
template <typename ErrorCode>
bool is_number_error(ErrorCode code) {
    if constexpr (requires { ErrorCode::BIGINT_ERROR; }) {
        if (code == ErrorCode::BIGINT_ERROR) return true;
    }
    return code == ErrorCode::NUMBER_ERROR;
}

}  // namespace

Parser::Parser(ParserLimits limits) : limits_(limits), parser_(limits.max_bytes) { allocate_initial(); }

void Parser::allocate_initial() {
    // On failure the parser stays without buffers, and the next parse allocates again.
    [[maybe_unused]] auto error = parser_.allocate(std::min(kInitialCapacity, limits_.max_bytes), limits_.max_depth);
}

simdjson::simdjson_result<Value> Parser::parse_as_is(std::string_view text) {
    if (parser_.max_depth() != limits_.max_depth) {
        std::size_t capacity = std::max(std::min(kInitialCapacity, limits_.max_bytes), text.size());
        if (auto error = parser_.allocate(capacity, limits_.max_depth)) return error;
    }
    return parser_.parse(text.data(), text.size(), true);
}

std::optional<Value> Parser::parse(std::string_view text) {
    // -0 is rare, and only lines that may hold it take the slower way through the rewrite.
    std::optional<std::string> rewritten;
    bool numbers_rewritten = false;
    if (limits_.negative_zero_as_float && may_hold_negative_zero(text)) {
        rewritten = rewrite_numbers(text, true);
        numbers_rewritten = true;
    }
    auto current = [&] { return rewritten ? std::string_view(*rewritten) : text; };
    auto result = parse_as_is(current());
    // Lone surrogates and numbers the DOM cannot hold fail the parse where they stand; each is mended once, in
    // whichever order the parse meets them.
    bool surrogates_mended = false;
    for (;;) {
        std::optional<std::string> mended;
        if (result.error() == simdjson::STRING_ERROR && !surrogates_mended) {
            surrogates_mended = true;
            mended = mend_lone_surrogates(current());
        } else if (is_number_error(result.error()) && !numbers_rewritten) {
            numbers_rewritten = true;
            mended = rewrite_numbers(current(), limits_.negative_zero_as_float);
        }
        if (!mended) break;
        rewritten = std::move(mended);
        result = parse_as_is(*rewritten);
    }
    if (result.error()) return std::nullopt;
    return result.value_unsafe();
}

void Parser::release_large_buffers() {
    if (parser_.capacity() <= limits_.retained_bytes) return;
    parser_ = simdjson::dom::parser(limits_.max_bytes);
    allocate_initial();
}

Parser& line_parser() {
    // Transcript lines are at most 32 MiB; a parse needs about 15 bytes per byte of line, so the
    // buffers are given back after lines longer than 1 MiB.
    thread_local Parser parser({
        .max_depth = simdjson::DEFAULT_MAX_DEPTH,
        .max_bytes = 32 * 1024 * 1024,
        .retained_bytes = kRetainedLineBytes,
        .negative_zero_as_float = true,
    });
    return parser;
}

namespace {

// The calling thread's buffer for condensed lines.
std::string& condensed_line() {
    thread_local std::string condensed;
    return condensed;
}

}  // namespace

LineDocument::LineDocument(std::string_view line, StringKeys kept_strings) : parser_(line_parser()) {
    if (auto condensed = condense_line(line, kept_strings, condensed_line())) root_ = parser_.parse(*condensed);
}

LineDocument::~LineDocument() {
    parser_.release_large_buffers();
    if (std::string& condensed = condensed_line(); condensed.capacity() > kRetainedLineBytes)
        std::string().swap(condensed);
}

std::optional<Value> field(Object object, std::string_view key) {
    std::optional<Value> found;
    for (auto member : object) {
        if (member.key == key) found = member.value;
    }
    return found;
}

std::optional<Value> field(Value value, std::string_view key) { return field(std::optional(value), key); }

std::optional<Value> field(const std::optional<Value>& value, std::string_view key) {
    auto object = as_object(value);
    if (!object) return std::nullopt;
    return field(*object, key);
}

std::optional<Value> pointer(const std::optional<Value>& value, std::initializer_list<std::string_view> keys) {
    std::optional<Value> at = value;
    for (std::string_view key : keys) {
        at = field(at, key);
        if (!at) break;
    }
    return at;
}

std::optional<Object> as_object(const std::optional<Value>& value) {
    if (!value || value->type() != element_type::OBJECT) return std::nullopt;
    return value->get_object().value_unsafe();
}

std::optional<Array> as_array(const std::optional<Value>& value) {
    if (!value || value->type() != element_type::ARRAY) return std::nullopt;
    return value->get_array().value_unsafe();
}

std::optional<std::string_view> as_string(const std::optional<Value>& value) {
    std::string_view text;
    if (!value || value->get_string().get(text)) return std::nullopt;
    return text;
}

std::optional<double> as_number(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        case element_type::INT64: return static_cast<double>(value->get_int64().value_unsafe());
        case element_type::UINT64: return static_cast<double>(value->get_uint64().value_unsafe());
        case element_type::DOUBLE: return value->get_double().value_unsafe();
        default: return std::nullopt;
    }
}

std::optional<std::uint64_t> as_count(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        case element_type::INT64: {
            std::int64_t n = value->get_int64().value_unsafe();
            if (n < 0) return std::nullopt;
            return static_cast<std::uint64_t>(n);
        }
        case element_type::UINT64: return value->get_uint64().value_unsafe();
        default: return std::nullopt;
    }
}

bool is_true(const std::optional<Value>& value) {
    bool b = false;
    return value && !value->get_bool().get(b) && b;
}

bool is_set(const std::optional<Value>& value) { return value && !value->is_null(); }

}  // namespace ambrel::json
