// The plugins' command lists and default sets, and the resolution of a capability into the page's table.
#include "permissions.h"

#include <stdexcept>

namespace ambrel::manifest {

namespace {

// A plugin as declared: its commands, those its default set allows, and any scoped permissions.
struct PluginSpec {
    const char* name;
    // Granted and withheld commands alike; permission_manifests() gives each one an "allow-" and a
    // "deny-" permission, so a withheld command can still be granted by name.
    std::vector<std::string> commands;
    std::vector<std::string> default_permissions;  // names of this plugin's permissions, or qualified sets
    // Copied into the manifest as they stand, after the generated permissions and without a
    // "deny-" counterpart.
    std::vector<Permission> scoped;
};

// Permission names use hyphens where command names use underscores: "open_url" is granted by
// "allow-open-url". The command itself keeps its underscores in the key that the page's calls are
// looked up by.
std::string hyphenated(std::string text) {
    for (auto& c : text) {
        if (c == '_') c = '-';
    }
    return text;
}

// The names built here must match those that permission_manifests() generates, or Resolver::grant
// throws for an unknown permission. Both go through hyphenated() for that reason.
std::vector<std::string> allow_all(const std::vector<std::string>& commands) {
    std::vector<std::string> names;
    for (const auto& command : commands) names.push_back("allow-" + hyphenated(command));
    return names;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Commands that a plugin's default set grants, followed by those it keeps back.
PluginSpec core_plugin(const char* name, const std::vector<std::string>& granted,
                       const std::vector<std::string>& withheld = {}) {
    // Only the granted commands reach the default set. The withheld ones are still declared, so
    // "core:window:allow-close" resolves although "core:window:default" does not include it.
    return {name, join(granted, withheld), allow_all(granted), {}};
}

std::vector<PluginSpec> plugin_specs() {
    std::vector<PluginSpec> specs;
    // This plugin has no commands of its own. Its default set refers to the default sets of the
    // nine "core:" plugins below, so each name here needs a plugin of that name in this list; a
    // missing one makes resolving "core:default" throw.
    specs.push_back(
        {"core",
         {},
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
          "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"},
         {}});
    specs.push_back(core_plugin("core:app",
                                {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                                 "supports_multiple_windows", "version", "host_version"},
                                {"app_hide", "app_show", "default_window_icon", "set_app_theme"}));
    specs.push_back(core_plugin("core:event", {"emit", "emit_to", "listen", "unlisten"}));
    specs.push_back(core_plugin("core:image", {"from_bytes", "from_path", "new", "rgba", "size"}));
    specs.push_back(core_plugin("core:menu", {"append",
                                              "create_default",
                                              "get",
                                              "insert",
                                              "is_checked",
                                              "is_enabled",
                                              "items",
                                              "new",
                                              "popup",
                                              "prepend",
                                              "remove",
                                              "remove_at",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_window_menu",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_checked",
                                              "set_enabled",
                                              "set_icon",
                                              "set_text",
                                              "text"}));
    specs.push_back(core_plugin("core:path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                                              "resolve", "resolve_directory"}));
    specs.push_back(core_plugin("core:resources", {"close"}));
    specs.push_back(core_plugin("core:tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                              "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                              "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
    specs.push_back(core_plugin(
        "core:webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
        {"create_webview", "create_webview_window", "set_webview_focus", "set_webview_position", "set_webview_size",
         "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}));
    specs.push_back(core_plugin(
        "core:window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                        "scale_factor",       "scene_identifier",   "theme",           "title"},
        {"center",
         "close",
         "create",
         "destroy",
         "hide",
         "maximize",
         "minimize",
         "request_user_attention",
         "set_always_on_top",
         "set_background_color",
         "set_decorations",
         "set_focus",
         "set_fullscreen",
         "set_icon",
         "set_ignore_cursor_events",
         "set_max_size",
         "set_min_size",
         "set_position",
         "set_resizable",
         "set_shadow",
         "set_size",
         "set_skip_taskbar",
         "set_title",
         "show",
         "start_dragging",
         "toggle_maximize",
         "unmaximize",
         "unminimize"}));
    specs.push_back(
        {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"allow-get-current"}, {}});
    // "allow-default-urls" carries URL patterns and no command. It has to be declared as a scoped
    // permission because the default set names it and no command would generate it. Resolving it
    // adds nothing to the page's table, since the resolver reads only the allowed commands.
    specs.push_back({"opener",
                     {"open_path", "open_url", "reveal_item_in_dir"},
                     {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
                     {{"allow-default-urls", {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}}}});
    specs.push_back({"updater",
                     {"check", "download", "download_and_install", "install"},
                     {"allow-check", "allow-download", "allow-download-and-install", "allow-install"},
                     {}});
    return specs;
}

// "core:event" answers to "plugin:event|…"; the other plugins by their own name.
std::string command_key(const std::string& plugin, const std::string& command) {
    // Five is the length of "core:". The plain "core" lacks the colon and would keep its name.
    std::string short_name = plugin.starts_with("core:") ? plugin.substr(5) : plugin;
    return "plugin:" + short_name + "|" + command;
}

// Expands permission names depth first into a flat list of command keys. "core:default" leads to
// "core:event:default", that to "core:event:allow-emit-to", and that to the key
// "plugin:event|emit_to". An unknown name at any level throws, so a misspelt grant stops the
// resolution instead of silently granting less.
struct Resolver {
    // Held by reference, so the manifests have to outlive the resolver; resolve() uses it only
    // within its own call.
    const std::map<std::string, PermissionManifest>& manifests;
    // In the order of discovery, with repeats when two sets share a permission; resolve() folds
    // these together by key.
    std::vector<std::string> commands;

    void grant(const std::string& qualified, int depth) {
        // Bounds the recursion, so sets that name each other end in an exception rather than a
        // stack overflow. Depths 0 to 8 are accepted; "core:default" needs only 0 to 2.
        if (depth > 8) throw std::runtime_error("permission sets nest too deeply at " + qualified);
        // The last colon is the divider because plugin names can hold one themselves:
        // "core:event:default" splits into the plugin "core:event" and the name "default".
        auto colon = qualified.rfind(':');
        if (colon == std::string::npos) throw std::runtime_error("unqualified permission " + qualified);
        std::string plugin = qualified.substr(0, colon), name = qualified.substr(colon + 1);
        auto manifest = manifests.find(plugin);
        if (manifest == manifests.end()) throw std::runtime_error("no permission manifest for " + plugin);
        const PermissionManifest& m = manifest->second;
        // An entry without a colon belongs to the plugin being expanded: under "core:path",
        // "allow-join" becomes "core:path:allow-join". An entry with a colon is taken as fully
        // qualified, which is how "core" reaches other plugins.
        auto qualify = [&](const std::string& entry) {
            return entry.find(':') == std::string::npos ? plugin + ":" + entry : entry;
        };
        // Tested before the sets and permissions, so "default" is reserved: a set or permission
        // with that identifier would never be reached. An empty default list grants nothing and is
        // no error.
        if (name == "default") {
            for (const auto& entry : m.default_permissions) grant(qualify(entry), depth + 1);
            return;
        }
        // Sets come before single permissions, so a set hides a permission with the same
        // identifier. Within either list the first match wins.
        for (const auto& set : m.permission_sets) {
            if (set.identifier == name) {
                for (const auto& entry : set.permissions) grant(qualify(entry), depth + 1);
                return;
            }
        }
        for (const auto& permission : m.permissions) {
            if (permission.identifier == name) {
                // Only the allow list is read. A "deny-" permission is found without an error but
                // adds no key, and it takes away nothing that another permission grants.
                for (const auto& command : permission.allow) commands.push_back(command_key(plugin, command));
                return;
            }
        }
        throw std::runtime_error("no permission " + qualified);
    }
};

}  // namespace

std::map<std::string, PermissionManifest> permission_manifests() {
    std::map<std::string, PermissionManifest> manifests;
    for (auto& plugin : plugin_specs()) {
        PermissionManifest manifest;
        manifest.default_permissions = plugin.default_permissions;
        for (const auto& command : plugin.commands) {
            // The permission name is hyphenated while the command in its list is not. For
            // "emit_to" this gives "allow-emit-to" with the command "emit_to", and the next line
            // gives the matching "deny-emit-to".
            manifest.permissions.push_back({"allow-" + hyphenated(command), {command}, {}, {}});
            manifest.permissions.push_back({"deny-" + hyphenated(command), {}, {command}, {}});
        }
        for (auto& permission : plugin.scoped) manifest.permissions.push_back(permission);
        // emplace keeps the first manifest for a name, so a second plugin declared under the same
        // name would be dropped.
        manifests.emplace(plugin.name, std::move(manifest));
    }
    return manifests;
}

bool WindowPattern::matches(std::string_view label) const {
    // Iterative glob match with one backtrack point for the last "*".
    std::size_t p = 0, l = 0, star = std::string::npos, resume = 0;
    while (l < label.size()) {
        if (p < pattern_.size() && (pattern_[p] == '?' || pattern_[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern_.size() && pattern_[p] == '*') {
            star = p++;
            resume = l;
        } else if (star != std::string::npos) {
            // On a mismatch the last "*" takes one more character and matching resumes behind it.
            // For "a*c" and "abcc" the star first takes "b"; the first "c" then uses up the
            // pattern with a character left, so the star takes "bc" and the last "c" completes the
            // match. Earlier stars need no retry, as the last one can absorb whatever they would
            // have.
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern_.size() && pattern_[p] == '*') ++p;
    // The label is used up here, so pattern text left after the trailing stars means no match:
    // "ab" does not match the label "a".
    return p == pattern_.size();
}

// A plugin command is refused unless an entry admits it. With main_capability(),
// "plugin:event|listen" passes for local content in the window "ambrel", whereas
// "plugin:window|close" has no entry because the default set withholds it.
bool PagePermissionTable::allows(std::string_view command, const Caller& caller) const {
    if (!command.starts_with("plugin:")) return true;
    auto entry = allowed_.find(std::string(command));
    if (entry == allowed_.end()) return false;
    if (entry->second.local_only && !caller.local) return false;
    // One matching pattern is enough, and an entry without patterns admits no window.
    for (const auto& window : entry->second.windows) {
        if (window.matches(caller.window_label)) return true;
    }
    return false;
}

PagePermissionTable resolve(const std::map<std::string, PermissionManifest>& manifests, const Capability& capability) {
    Resolver resolver{manifests, {}};
    // All names are expanded before the table is built, so an exception leaves no partial table
    // behind.
    for (const auto& permission : capability.permissions) resolver.grant(permission, 0);
    std::map<std::string, AllowedCommand> allowed;
    for (const auto& key : resolver.commands) {
        AllowedCommand command{capability.local, {}};
        for (const auto& window : capability.windows) command.windows.emplace_back(window);
        // A repeated key replaces an equal entry: all entries come from the same capability and
        // carry the same windows and local flag.
        allowed.insert_or_assign(key, std::move(command));
    }
    return PagePermissionTable(std::move(allowed));
}

// The deep-link, opener and updater plugins are not part of "core:default", so their commands have
// no entry and the page's calls to them are refused.
Capability main_capability() { return {{"ambrel"}, {"core:default"}, true}; }

}  // namespace ambrel::manifest
