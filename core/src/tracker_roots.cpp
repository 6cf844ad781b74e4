// The thread loop's questions about the roots.
#include "tracker_roots.h"

#include <algorithm>

namespace ambrel {

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto part = path.begin();
    // Whole components are compared, so "/a/bc" is not within "/a/b", although the text begins
    // alike. An empty `folder` has no components and holds every path.
    for (auto it = folder.begin(); it != folder.end(); ++it, ++part) {
        // A trailing separator ("a/b/") ends in an empty component, which names no further folder.
        if (it->empty() && std::next(it) == folder.end()) return true;
        // The end test must come first: a path shorter than the folder, such as "/a" against
        // "/a/b", has no component left to read.
        if (part == path.end() || *part != *it) return false;
    }
    return true;
}

const TranscriptRoot* find_root(const std::vector<TranscriptRoot>& roots,
                                const std::vector<TranscriptRoot>& watched_roots, const std::filesystem::path& path) {
    for (const auto* list : {&roots, &watched_roots}) {
        const auto found = std::find_if(list->begin(), list->end(),
                                        [&](const TranscriptRoot& root) { return is_within(path, root.path); });
        // The pointer leads into one of the caller's vectors and is valid only until that vector
        // changes or goes away.
        if (found != list->end()) return &*found;
    }
    return nullptr;
}

bool names_folder(platform::FileSystem& files, const std::filesystem::path& path) {
    // Missing metadata counts as no folder, so a root that cannot be read looks the same as one
    // that is absent.
    const auto metadata = files.metadata(path);
    return metadata && metadata->is_folder();
}

std::size_t count_existing_roots(platform::FileSystem& files, const std::vector<TranscriptRoot>& roots) {
    return static_cast<std::size_t>(std::count_if(
        roots.begin(), roots.end(), [&](const TranscriptRoot& root) { return names_folder(files, root.path); }));
}

}  // namespace ambrel
