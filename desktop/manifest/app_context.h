// The application context: everything the web-view host needs to know of the application, assembled once.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "embedded_files.h"
#include "permissions.h"

namespace ambrel::manifest {

// A page API script that the host injects into every page of the window, in order.
struct PageApiScript {
    std::string name;  // "core", "deep-link", "opener", "updater"
    std::string_view text;
};

struct AppContext {
    Config config;
    PackageInfo package_info;
    EmbeddedFiles assets;
    std::map<std::string, PermissionManifest> permission_manifests;
    PagePermissionTable page_permissions;
    std::vector<PageApiScript> page_api_scripts;

    // Whether the per-service settings hold the key "updater" (exact; its value is not looked at).
    bool updater_configured() const { return config.plugins.contains(kUpdaterPlugin); }
};

// The context over the given embedded-file provider and build settings. Throws std::runtime_error when the
// build is inconsistent (a broken file table, a missing page API script, bad update settings).
AppContext app_context(const EmbeddedTable& files, const BuildSettings& settings);

// The context of this program: its compiled web files and build settings.
AppContext app_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. When that thread cannot be
// made, or `build` throws on it, writes the failure to standard error and ends the process with code 101.
AppContext build_app_context_on_own_thread(const std::function<AppContext()>& build);

}  // namespace ambrel::manifest
