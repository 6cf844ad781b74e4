// Replacing a file whole, so that a reader sees the old content or the new, never a part.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/result.h"

namespace ambrel::host {

// Writes `content` beside the file ("<path>.new") and renames it over the file. Blocks on the disk.
Status replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace ambrel::host
