// What the page may call: the resolved table for the window "ambrel" and for anything else.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "permissions.h"

namespace ambrel::manifest {
namespace {

// Resolves the program's real manifests and its main capability into a table, then asks that table
// about commands, window labels and local or remote content. The manifests declare which
// permissions exist, the capability picks some of them for a window, and resolve joins the two
// into rows keyed by command. Later tests pass resolve small capabilities of their own, to show
// that unknown names throw and that one permission gives one row. WindowPattern, which matches the
// labels in those rows, is tested by itself at the end.
PagePermissionTable main_table() { return resolve(permission_manifests(), main_capability()); }

TEST(PagePermissions, AnswersByCommandWindowAndOrigin) {
    auto table = main_table();
    struct Case {
        const char* command;
        const char* label;
        bool local;
        bool allowed;
    };
    // Manifest names carry "core:" but command keys do not: the manifest "core:event" governs
    // "plugin:event|listen", and the longer spelling must be refused. Labels and commands are
    // compared with their case.
    const Case cases[] = {
        {"plugin:event|listen", "ambrel", true, true},
        {"plugin:event|unlisten", "ambrel", true, true},
        {"plugin:event|listen", "other", true, false},
        {"plugin:event|listen", "ambrel2", true, false},
        {"plugin:event|listen", "Ambrel", true, false},
        {"plugin:event|listen", "", true, false},
        {"plugin:event|listen", "ambrel", false, false},  // remote content
        {"plugin:window|scale_factor", "ambrel", true, true},
        {"plugin:app|version", "ambrel", true, true},
        {"plugin:window|close", "ambrel", true, false},
        {"plugin:window|set_size", "ambrel", true, false},
        {"plugin:window|show", "ambrel", true, false},
        {"plugin:window|hide", "ambrel", true, false},
        {"plugin:webview|create_webview", "ambrel", true, false},
        {"plugin:updater|check", "ambrel", true, false},
        {"plugin:opener|open_url", "ambrel", true, false},
        {"plugin:deep-link|get_current", "ambrel", true, false},
        {"plugin:deep-link|register", "ambrel", true, false},
        {"plugin:core:event|listen", "ambrel", true, false},
        {"plugin:event|LISTEN", "ambrel", true, false},
        // The program's own commands need no entry.
        {"current_snapshot", "ambrel", true, true},
        {"open_external", "ambrel", true, true},
    };
    // The label and the local flag together describe the caller, and both must fit: the right
    // label with remote content is still refused.
    for (const auto& c : cases) {
        EXPECT_EQ(table.allows(c.command, {c.label, c.local}), c.allowed)
            << c.command << " from '" << c.label << "' local=" << c.local;
    }
}

TEST(PagePermissions, TheCoreDefaultsGrantNinetyTwoCommandsAcrossNinePlugins) {
    auto table = main_table();
    std::map<std::string, int> per_plugin;
    for (const auto& [key, command] : table.allowed()) {
        auto bar = key.find('|');
        // This must hold before the cut below, because a missing bar would make the length npos -
        // 7 and take the whole rest of the key.
        ASSERT_TRUE(key.starts_with("plugin:") && bar != std::string::npos) << key;
        // In "plugin:window|close" the bar is at 13, so 13 - 7 = 6 characters from position 7 give
        // "window".
        ++per_plugin[key.substr(7, bar - 7)];
        EXPECT_TRUE(command.local_only) << key;
        // A fatal check, since the next line reads the first element.
        ASSERT_EQ(command.windows.size(), 1u);
        EXPECT_EQ(command.windows[0].text(), "ambrel");
    }
    // The counts per plugin below add up to this total, so a change in the core defaults means
    // changing both.
    EXPECT_EQ(table.allowed().size(), 92u);
    const std::map<std::string, int> expected{{"app", 8},   {"event", 4},   {"image", 5},
                                              {"menu", 22}, {"path", 8},    {"resources", 1},
                                              {"tray", 12}, {"webview", 4}, {"window", 28}};
    EXPECT_EQ(per_plugin, expected);
}

TEST(PagePermissions, ManifestsDeclareAllowAndDenyForEveryCommand) {
    auto manifests = permission_manifests();
    std::vector<std::string> names;
    for (const auto& [name, manifest] : manifests) names.push_back(name);
    // Vectors compare element by element, so the manifests must also be iterated in this sorted
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                               "core:resources", "core:tray", "core:webview", "core:window",
                                               "deep-link", "opener", "updater"}));
    // The reference points into the local manifests, which must stay alive as long as the lambda
    // below uses it.
    const auto& window = manifests.at("core:window").permissions;
    auto has = [&](const char* id) {
        for (const auto& p : window) {
            if (p.identifier == id) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("allow-set-size"));
    EXPECT_TRUE(has("deny-set-size"));
    EXPECT_TRUE(has("allow-is-visible"));
    const auto& opener = manifests.at("opener").permissions;
    auto urls = std::find_if(opener.begin(), opener.end(),
                             [](const Permission& p) { return p.identifier == "allow-default-urls"; });
    // Stops the test before the next line could dereference the end iterator.
    ASSERT_NE(urls, opener.end());
    EXPECT_EQ(urls->allowed_urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(PagePermissions, ACapabilityNamingWhatNoManifestHoldsIsAnError) {
    auto manifests = permission_manifests();
    const char* bad[] = {"nope:default", "core:window:allow-fly", "core:window", "default"};
    // The names fail in different ways: no such manifest, a known manifest without that
    // permission, a manifest name with no permission after it, and a bare permission with no
    // manifest.
    for (const char* permission : bad) {
        EXPECT_THROW(resolve(manifests, {{"ambrel"}, {permission}, true}), std::runtime_error) << permission;
    }
    // A single permission grants just its command.
    auto table = resolve(manifests, {{"ambrel"}, {"opener:allow-open-url"}, true});
    EXPECT_EQ(table.allowed().size(), 1u);
    // The main capability refuses this same command in the first test, so the grant comes from the
    // capability and not from the manifest declaring it.
    EXPECT_TRUE(table.allows("plugin:opener|open_url", {"ambrel", true}));
}

TEST(WindowPattern, GlobsMatchWholeLabels) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    // A star may stand for nothing, as in "a*l" with "al", while a question mark needs exactly one
    // character. In "aXbYbZc" the stars can take "X" and "YbZ"; without the final "c" no split
    // fits, because the pattern must reach the end of the label.
    const Case cases[] = {
        {"ambrel", "ambrel", true},   {"ambrel", "ambrel-2", false},
        {"ambrel", "xambrel", false}, {"ambrel", "", false},
        {"amb*", "ambrel", true},     {"*rel", "ambrel", true},
        {"a*l", "al", true},          {"a?b", "axb", true},
        {"a?b", "ab", false},         {"*", "", true},
        {"a*b*c", "aXbYbZc", true},   {"a*b*c", "aXbYbZ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPattern(c.pattern).matches(c.label), c.matches) << c.pattern << " ~ " << c.label;
}

}  // namespace
}  // namespace ambrel::manifest
