// Content types of the web client's file kinds.
#include "content_type.h"

#include <array>
#include <utility>

namespace ambrel::manifest {

namespace {

// Maps a file name's extension to a content type by a linear search through this table.
// embed_web_files stores the result with each file and also uses it to choose Brotli's text or
// generic mode. Keys must be lowercase, and the array size must equal the number of rows: a spare
// empty row would match a name ending in a dot and return an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain; charset=utf-8"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
}};

// Only `a` is folded, so `b` must already be lowercase: "PNG" matches "png", but not the other way
// round.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    auto slash = path.rfind('/');
    // Cutting off the folders first keeps a dot in a folder name, as in "/v1.2/readme", from
    // starting an extension.
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // A name whose only dot comes first, such as ".html", has no extension and gets the fallback.
    if (dot != std::string_view::npos && dot > 0) {
        auto extension = name.substr(dot + 1);
        for (const auto& [known, type] : kTypes) {
            if (equal_ignoring_ascii_case(extension, known)) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace ambrel::manifest
