// Replacing a file whole through a file beside it.
#include "host/replace_file.h"

#include <fstream>
#include <string>
#include <system_error>

namespace ambrel::host {

// The old file stays untouched until the rename, so a failed write leaves its content as it was.
Status replace_file(const std::filesystem::path& path, std::string_view content) {
    auto temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
        // Flushing brings out a write error, such as a full disk, before the rename.
        if (!out.flush()) return Status::failed("cannot write " + temporary.string());
    }
    // The block above has closed the stream; Windows would refuse to rename a file still open.
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return Status::failed("cannot write " + path.string() + ": " + error.message());
    return {};
}

}  // namespace ambrel::host
