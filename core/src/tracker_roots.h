// The thread loop's questions about the roots: which root a changed path belongs to, and how many exist now.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/file_system.h"
#include "roots.h"

namespace ambrel {

// Whether `path` is `folder` or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The first root, in list order, that holds `path`; failing that, the first root under watch whose canonical
// path holds it; null when none does.
const TranscriptRoot* find_root(const std::vector<TranscriptRoot>& roots,
                                const std::vector<TranscriptRoot>& watched_roots, const std::filesystem::path& path);

// Whether `path` names a folder now (links followed; an unreadable path does not).
bool names_folder(platform::FileSystem& files, const std::filesystem::path& path);

// How many roots name an existing folder now (links followed; an unreadable path does not count).
std::size_t count_existing_roots(platform::FileSystem& files, const std::vector<TranscriptRoot>& roots);

}  // namespace ambrel
