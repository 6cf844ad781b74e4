// The content type that the window is served for each embedded file, chosen by the file's extension.
#pragma once

#include <string_view>

namespace ambrel::manifest {

// The content type for a file path: by its last extension, case-insensitively; binary data when unknown.
std::string_view content_type_for(std::string_view path);

}  // namespace ambrel::manifest
