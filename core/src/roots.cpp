// The transcript roots built from the options, the transcript file-name rules and session keys.
#include "roots.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include "text.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// The path's final component as UTF-8 (on Linux: its bytes), when it has one; nothing for a Windows name that is
// not valid UTF-16.
std::optional<std::string> final_component(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    try {
        const std::u8string text = name.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Whether two folder paths name the same folder as paths: component by component, so a doubled or a trailing
// separator makes no difference.
bool same_folder(const fs::path& a, const fs::path& b) {
    auto without_trailing_separator = [](fs::path folder) {
        while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
        return folder;
    };
    return without_trailing_separator(a) == without_trailing_separator(b);
}

std::vector<fs::path> claude_folders(const TrackerOptions& options) {
    std::vector<fs::path> folders = {options.home / ".claude", options.home / ".config" / "claude"};
    if (options.claude_config_dirs) {
        std::string_view rest = *options.claude_config_dirs;
        while (true) {
            std::size_t comma = rest.find(',');
            std::string_view piece = trim_white_space(rest.substr(0, comma));
            if (!piece.empty()) folders.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::vector<fs::path> distinct;
    for (auto& folder : folders) {
        const auto same = [&](const fs::path& earlier) { return same_folder(earlier, folder); };
        if (std::none_of(distinct.begin(), distinct.end(), same)) distinct.push_back(std::move(folder));
    }
    return distinct;
}

}  // namespace

std::vector<TranscriptRoot> transcript_roots(const TrackerOptions& options) {
    std::vector<TranscriptRoot> roots;
    for (const auto& folder : claude_folders(options)) roots.push_back({folder / "projects", AgentKind::ClaudeCode});
    if (options.cowork_dir) roots.push_back({*options.cowork_dir, AgentKind::Cowork});
    fs::path codex_home = options.codex_home.value_or(options.home / ".codex");
    roots.push_back({codex_home / "sessions", AgentKind::Codex});
    roots.push_back({codex_home / "archived_sessions", AgentKind::Codex});

    const auto& disabled = options.disabled_kinds;
    std::erase_if(roots, [&](const TranscriptRoot& root) {
        return std::find(disabled.begin(), disabled.end(), root.kind) != disabled.end();
    });
    return roots;
}

bool is_transcript_file(const fs::path& path, AgentKind kind) {
    auto name = final_component(path);
    if (!name || !is_valid_utf8(*name)) return false;
    switch (kind) {
        case AgentKind::ClaudeCode: return name->ends_with(".jsonl");
        case AgentKind::Cowork: return *name == "audit.jsonl";
        default: return name->starts_with("rollout-") && name->ends_with(".jsonl");
    }
}

SessionKey session_key(const fs::path& path, AgentKind kind) {
    if (kind == AgentKind::Codex) {
        if (auto name = final_component(path)) return {SessionKey::Name{std::move(*name)}};
    }
    return {SessionKey::Path{path}};
}

}  // namespace ambrel

std::size_t std::hash<ambrel::SessionKey>::operator()(const ambrel::SessionKey& key) const noexcept {
    // hash_value hashes a path's components, so it agrees with component-wise equality.
    if (const auto* path = std::get_if<ambrel::SessionKey::Path>(&key.value)) {
        return std::filesystem::hash_value(path->path);
    }
    return std::hash<std::string>{}(std::get<ambrel::SessionKey::Name>(key.value).name) ^ 0x9e3779b97f4a7c15ULL;
}
