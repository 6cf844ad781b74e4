// The fixed configuration values, the updater entry built from the build settings, and their check.
#include "config.h"

#include "json_text.h"

namespace ambrel::manifest {

namespace {

// Builds the host's configuration and the package information from constants and the build
// settings. One version constant feeds both results, so they cannot disagree. An empty update key
// means a build without an updater: the settings check then accepts any origin, and the
// configuration leaves the updater entry out. make_config does not run that check itself, so a
// caller that wants a malformed key or origin refused has to call check_build_settings as well.
constexpr const char* kVersion = "0.3.9";

bool is_base64(std::string_view text) {
    std::size_t padding = 0;
    for (char c : text) {
        bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            // Once a "=" has been seen only further "=" may follow, so padding can stand only at
            // the end: "QUI=" passes, "QU=I" fails.
            return false;
        }
    }
    return padding <= 2 && text.size() % 4 == 0;
}

bool is_https_origin(std::string_view origin) {
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme) || origin.size() == scheme.size()) return false;
    auto host = origin.substr(scheme.size());
    for (char c : host) {
        // Even a trailing slash is refused, because make_config appends kUpdatePath, which starts
        // with one.
        if (c == '/' || c == '?' || c == '#' || c == '@' || c == ' ' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string check_build_settings(const BuildSettings& settings) {
    if (settings.update_pubkey.empty()) return {};
    if (settings.update_pubkey.size() != 152 || !is_base64(settings.update_pubkey)) {
        return "the update key is not 152 characters of Base64";
    }
    if (!is_https_origin(settings.update_origin)) return "the update origin is not an https origin without a path";
    return {};
}

Config make_config(const BuildSettings& settings) {
    Config config;
    config.product_name = "Ambrel";
    config.version = kVersion;
    config.identifier = "ai.kestrune.desktop";
    config.dev_url = "http://localhost:5173";
    config.frontend_dist = "../../web/dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.page_api_global = true;
    config.plugins[kDeepLinkPlugin] = R"({"desktop":{"schemes":["kestrune"]}})";
    if (!settings.update_pubkey.empty()) {
        config.plugins[kUpdaterPlugin] = "{\"endpoints\":[" + json_string(settings.update_origin + kUpdatePath) +
                                         "],\"pubkey\":" + json_string(settings.update_pubkey) +
                                         ",\"requireSignedVersion\":true,\"windows\":{\"installMode\":\"passive\"}}";
    }
    return config;
}

// kVersion has to stay a strict MAJOR.MINOR.PATCH text: the parsed result is dereferenced without
// a test.
PackageInfo make_package_info() {
    return {"Ambrel",
            *SemVer::parse(kVersion),
            {},
            "A messenger for people who work beside AI coding agents.",
            "ambrel-desktop"};
}

}  // namespace ambrel::manifest
