// A page command's arguments: one JSON object, each argument under its own name, decoded by the shared rules.
#include "host/command_args.h"

#include "json.h"

namespace ambrel::host {

namespace {

// The page's texts (the page-text logger's among them) are not shortened, so the limit is generous.
constexpr json::ParserLimits kArgumentLimits{
    .max_depth = 64,
    .max_bytes = 64u << 20,
    .retained_bytes = 1u << 20,
    .negative_zero_as_float = false,
};

}  // namespace

// Fills the map that the typed getters read later. Each value is sorted here into null, text,
// number or `Other`, and its type is judged only when a getter asks for its key, so an argument of
// an unexpected type, or one that no getter reads, does not make parsing fail.
host::Result<CommandArgs> CommandArgs::parse(std::string_view command, std::string_view json_text) {
    CommandArgs args;
    args.command_ = command;
    if (json_text.empty()) return args;
    json::Parser parser(kArgumentLimits);
    const auto object = json::as_object(parser.parse(json_text));
    if (!object) return host::Error{"invalid arguments for command `" + std::string(command) + "`: not a JSON object"};
    for (auto member : *object) {
        // Objects, arrays and booleans match no branch below and stay `Other`. Their key is still
        // stored, so `{"on":true}` read through `string("on")` reports "expected a string" and not
        // "missing".
        Value value = Other{};
        const auto element = std::optional<json::Value>(member.value);
        if (member.value.is_null()) {
            value = nullptr;
        } else if (const auto text = json::as_string(element)) {
            value = std::string(*text);
        } else if (const auto number = json::as_number(element)) {
            value = *number;
        }
        // Assigning is what lets the last duplicate win, where a plain insert would keep the
        // first: `{"n":1,"n":2}` makes `number("n")` return 2.
        args.values_.insert_or_assign(std::string(member.key), std::move(value));
    }
    return args;
}

host::Error CommandArgs::invalid(std::string_view key, std::string_view problem) const {
    return host::Error{"invalid argument `" + std::string(key) + "` for command `" + command_ +
                       "`: " + std::string(problem)};
}

// An explicit null is present but holds no text, so it ends in "expected a string"; callers that
// accept null use `optional_string`.
host::Result<std::string> CommandArgs::string(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return invalid(key, "missing");
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return invalid(key, "expected a string");
}

host::Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end() || std::holds_alternative<std::nullptr_t>(found->second)) {
        return std::optional<std::string>();
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) return std::optional<std::string>(*text);
    return invalid(key, "expected a string or null");
}

host::Result<double> CommandArgs::number(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return invalid(key, "missing");
    if (const auto* number = std::get_if<double>(&found->second)) return *number;
    return invalid(key, "expected a number");
}

host::Result<std::optional<double>> CommandArgs::optional_number(std::string_view key) const {
    const auto found = values_.find(key);
    // The key test must come first, since `found->second` may not be read at the end iterator. For
    // `{"size":null}` and `{}` the result is an empty optional, while `{"size":"7"}` goes on to
    // the error below.
    if (found == values_.end() || std::holds_alternative<std::nullptr_t>(found->second)) {
        return std::optional<double>();
    }
    if (const auto* number = std::get_if<double>(&found->second)) return std::optional<double>(*number);
    return invalid(key, "expected a number or null");
}

}  // namespace ambrel::host
