// JSON string literals: what JSON requires escaped, everything else as it is, invalid UTF-8 replaced.
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ambrel {
namespace {

TEST(JsonText, EscapesStringsAndReplacesInvalidUtf8) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain", R"("plain")"},
        {"quote \" and \\ back", R"("quote \" and \\ back")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"slash / stays", R"("slash / stays")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5\""},
        // One U+FFFD per maximal ill-formed subpart.
        {"a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong lead bytes are never valid
        {"\xE2\x82z", "\"\xEF\xBF\xBDz\""},                            // truncated three-byte character
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
        {"\xF0\x9F\x94", "\"\xEF\xBF\xBD\""},                                          // cut off at the end
        {"\xFF\"", "\"\xEF\xBF\xBD\\\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
    }
}

TEST(JsonText, JsonStringEscapesWhatJsonRequires) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {"\x01\x1f", "\"\\u0001\\u001f\""},
        {"é…/", "\"é…/\""},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(json_string(text), json) << text;
}

}  // namespace
}  // namespace ambrel
