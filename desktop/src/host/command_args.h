// A page command's arguments: one JSON object, each argument under its own name, decoded by the shared rules.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/result.h"

namespace ambrel::host {

class CommandArgs {
public:
    // The object's top-level members (a key given twice means its last value). An empty text counts as no
    // arguments; anything but a JSON object is an error that names the command.
    static host::Result<CommandArgs> parse(std::string_view command, std::string_view json);

    // A JSON string, taken unchanged; missing or of another type is an error naming the command and the key.
    host::Result<std::string> string(std::string_view key) const;
    // A JSON string, or none for null or a missing key; any other type is an error.
    host::Result<std::optional<std::string>> optional_string(std::string_view key) const;
    // Any JSON number as a 64-bit float; a string of digits is an error.
    host::Result<double> number(std::string_view key) const;
    // Any JSON number, or none for null or a missing key; any other type is an error.
    host::Result<std::optional<double>> optional_number(std::string_view key) const;

private:
    struct Other {};  // objects, arrays and booleans: no command takes them
    using Value = std::variant<std::nullptr_t, std::string, double, Other>;

    host::Error invalid(std::string_view key, std::string_view problem) const;

    std::string command_;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace ambrel::host
