// The application's configuration and package information, as the web-view host and the shell read them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "semver.h"

namespace ambrel::manifest {

// Values chosen when the program is built (CMake cache settings AMBREL_UPDATE_ORIGIN, AMBREL_UPDATE_PUBKEY).
struct BuildSettings {
    std::string update_origin;  // the product's public web origin, "https://host[:port]", no path
    std::string update_pubkey;  // Base64 of a minisign public-key file; empty: this build has no updater
};

// The settings compiled into this program.
BuildSettings compiled_build_settings();

// The host creates no window from the configuration (the shell builds its one window itself) and sends no
// content security policy, so neither has a field here.
struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;     // names the per-user application-data folder
    std::string dev_url;        // the web client's development server, used by development builds only
    std::string frontend_dist;  // the built web client, relative to the shell's project folder
    std::vector<std::string> bundle_icons;
    bool page_api_global = false;  // the host injects the page API scripts, defining its page global
    // Per-service settings: a service's name to its settings as JSON text. "deep-link" always; "updater" only
    // when the build has an update key.
    std::map<std::string, std::string> plugins;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::vector<std::string> authors;
    std::string description;
    std::string crate_name;
};

inline constexpr const char* kUpdaterPlugin = "updater";
inline constexpr const char* kDeepLinkPlugin = "deep-link";
inline constexpr const char* kUpdatePath = "/updates/windows/latest.json";

// The configuration for `settings`.
Config make_config(const BuildSettings& settings);

PackageInfo make_package_info();

// Empty when the settings make a consistent updater entry (or none at all); otherwise what is wrong.
std::string check_build_settings(const BuildSettings& settings);

}  // namespace ambrel::manifest
