// The embedded-file provider: the web client's built files, looked up by exact path and decompressed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_table.h"

namespace ambrel::manifest {

// A file as the window is served it.
struct EmbeddedFile {
    std::string_view content_type;
    std::string bytes;
};

// Read-only over a generated table; any thread.
class EmbeddedFiles {
public:
    explicit EmbeddedFiles(const EmbeddedTable& table) : table_(table) {}

    // The file at exactly `path` ("/index.html": from the site root, case-sensitive, no normalising), or
    // none when no file has that path. Decompresses on every call.
    std::optional<EmbeddedFile> get(std::string_view path) const;

    // Every path, in byte order.
    std::vector<std::string_view> paths() const;

    // The injected scripts' hashes, and the per-page script hashes (always empty: no page has inline
    // scripts that the host would vouch for).
    std::span<const std::string_view> injected_script_hashes() const { return table_.script_hashes; }
    std::span<const std::string_view> page_script_hashes() const { return {}; }

    // A named text of the table, or none.
    std::optional<std::string_view> text(std::string_view name) const;

    // Empty when the table is usable; otherwise what is wrong with it (unsorted or repeated paths, entries
    // outside the blob). Only a broken build gives such a table.
    std::string check() const;

private:
    const EmbeddedEntry* find(std::string_view path) const;

    const EmbeddedTable& table_;
};

}  // namespace ambrel::manifest
