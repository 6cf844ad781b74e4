// Lookup and Brotli decompression of the embedded web files.
#include "embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace ambrel::manifest {

// Finds an entry by binary search and decompresses it into a new buffer on each request. The
// search relies on entries sorted by path, and the decoder on offsets inside the blob; check()
// tests both, while get() repeats neither, so check() belongs before the first read.
const EmbeddedEntry* EmbeddedFiles::find(std::string_view path) const {
    auto entries = table_.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), path,
                               [](const EmbeddedEntry& entry, std::string_view wanted) { return entry.path < wanted; });
    // The search stops at the first path not below the wanted one, which may be another file: "/b"
    // lands on "/c" when only "/a" and "/c" exist.
    if (path.empty() || it == entries.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<EmbeddedFile> EmbeddedFiles::get(std::string_view path) const {
    const EmbeddedEntry* entry = find(path);
    if (!entry) return std::nullopt;
    std::string bytes(entry->size, '\0');
    std::size_t size = bytes.size();
    auto result = BrotliDecoderDecompress(entry->compressed_size, table_.blob + entry->offset, &size,
                                          reinterpret_cast<uint8_t*>(bytes.data()));
    // A result shorter than the recorded size is refused too, so no caller sees trailing zero
    // bytes.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry->size) return std::nullopt;
    return EmbeddedFile{entry->content_type, std::move(bytes)};
}

std::vector<std::string_view> EmbeddedFiles::paths() const {
    std::vector<std::string_view> paths;
    for (const auto& entry : table_.entries) paths.push_back(entry.path);
    return paths;
}

std::optional<std::string_view> EmbeddedFiles::text(std::string_view name) const {
    for (const auto& text : table_.texts) {
        if (text.name == name) return text.text;
    }
    return std::nullopt;
}

std::string EmbeddedFiles::check() const {
    const auto& entries = table_.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!entry.path.starts_with('/'))
            return "an embedded path does not start at the root: " + std::string(entry.path);
        // The strict comparison also catches a path that occurs twice.
        if (i > 0 && !(entries[i - 1].path < entry.path))
            return "embedded paths out of order at " + std::string(entry.path);
        // Testing the offset first keeps the subtraction from wrapping. With a blob of 100 bytes,
        // offset 90 and 20 compressed bytes fail, as 20 > 10.
        if (entry.offset > table_.blob_size || entry.compressed_size > table_.blob_size - entry.offset) {
            return "an embedded file lies outside the blob: " + std::string(entry.path);
        }
    }
    return {};
}

}  // namespace ambrel::manifest
