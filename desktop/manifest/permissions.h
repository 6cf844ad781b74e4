// The page-permission table: which host commands the page may call, resolved from the plugins' manifests.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::manifest {

// One permission of a plugin: the commands it allows or denies, and its scope's allowed URLs.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::vector<std::string> allowed_urls;
};

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;
};

// What one plugin declares. No plugin has a global scope schema.
struct PermissionManifest {
    std::vector<std::string> default_permissions;  // the "default" set: permission or set names
    std::vector<Permission> permissions;
    std::vector<PermissionSet> permission_sets;
};

// The manifests keyed and ordered by plugin name ("core", "core:app", ..., "updater").
std::map<std::string, PermissionManifest> permission_manifests();

// Where a page call comes from.
struct Caller {
    std::string_view window_label;
    bool local;  // the page is the app's own (the embedded files or the page the window was built for)
};

// A glob over window labels ("*" any run, "?" any one character); compiled once.
class WindowPattern {
public:
    explicit WindowPattern(std::string pattern) : pattern_(std::move(pattern)) {}
    bool matches(std::string_view label) const;
    const std::string& text() const { return pattern_; }

private:
    std::string pattern_;
};

struct AllowedCommand {
    bool local_only;
    std::vector<WindowPattern> windows;
};

// The commands the page may call, keyed "plugin:<plugin>|<command>". Nothing is denied and nothing is scoped.
class PagePermissionTable {
public:
    explicit PagePermissionTable(std::map<std::string, AllowedCommand> allowed) : allowed_(std::move(allowed)) {}

    // Whether a page call of `command` from `caller` goes ahead. The program's own commands (any name not
    // beginning "plugin:") need no entry; a plugin command needs one that matches the caller's window and,
    // for local-only entries, local content.
    bool allows(std::string_view command, const Caller& caller) const;

    const std::map<std::string, AllowedCommand>& allowed() const { return allowed_; }

private:
    std::map<std::string, AllowedCommand> allowed_;
};

// A grant of permissions (sets or single permissions, "<plugin>:<name>") to windows by label.
struct Capability {
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
    bool local;
};

// The table that `capability` gives under `manifests`. Throws std::runtime_error when it names a plugin,
// set or permission that the manifests do not hold.
PagePermissionTable resolve(const std::map<std::string, PermissionManifest>& manifests, const Capability& capability);

// This program's one capability: the core default sets for the window "ambrel", local content only.
Capability main_capability();

}  // namespace ambrel::manifest
