// The shape of a table that the build generates from a folder of files: entries, script hashes and texts.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ambrel::manifest {

// One file of the folder: its path from the folder's root ("/index.html"), its content type, and where its
// Brotli-compressed bytes lie in the table's blob.
struct EmbeddedEntry {
    std::string_view path;
    std::string_view content_type;
    std::size_t offset;
    std::size_t compressed_size;
    std::size_t size;
};

// A text kept as it is (a page API script), by name.
struct EmbeddedText {
    std::string_view name;
    std::string_view text;
};

// What the generator writes: the entries sorted by path (byte order, each path once), the hashes of the
// injected scripts in the form "'sha256-<Base64>'", and the named texts in the order they were given.
struct EmbeddedTable {
    std::span<const EmbeddedEntry> entries;
    const unsigned char* blob;
    std::size_t blob_size;
    std::span<const std::string_view> script_hashes;
    std::span<const EmbeddedText> texts;
};

}  // namespace ambrel::manifest
