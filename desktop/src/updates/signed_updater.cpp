// Checking, downloading with verification, and installing through the configured pieces.
#include "updates/signed_updater.h"

#include <simdjson.h>

namespace ambrel::updates {

namespace {

using host::Error;

// Finds a newer release, downloads its installer with a signature check and hands it to the
// runner. The settings are parsed once at construction and a parse error is kept, so check,
// download and install each return it instead of working. A check fetches the manifest and
// compares versions; the update it yields carries the address and signature that the download
// needs. Install does no verification of its own and relies on being given bytes that a download
// returned.
constexpr std::size_t kManifestLimit = 1 << 20;
// The body is held in memory whole, so this limit of 1 GiB also bounds what a download may occupy.
constexpr std::size_t kInstallerLimit = std::size_t(1) << 30;

// A missing key and a value that is not a string both give none. The text is copied because
// simdjson's view ends with its parser.
std::optional<std::string> text_field(simdjson::dom::element object, const char* key) {
    std::string_view text;
    if (object[key].get(text) != simdjson::SUCCESS) return std::nullopt;
    return std::string(text);
}

}  // namespace

host::Result<UpdaterSettings> parse_updater_settings(std::string_view json) {
    simdjson::dom::parser parser;
    simdjson::dom::element entry;
    if (parser.parse(json).get(entry) != simdjson::SUCCESS || !entry.is_object()) {
        return Error{"the updater settings are not a JSON object"};
    }
    UpdaterSettings settings;
    simdjson::dom::array endpoints;
    std::string_view endpoint;
    // Just the first endpoint is used. The size is tested before the element is read, and further
    // entries are ignored.
    if (entry["endpoints"].get(endpoints) != simdjson::SUCCESS || endpoints.size() == 0 ||
        endpoints.at(0).get(endpoint) != simdjson::SUCCESS) {
        return Error{"the updater settings name no endpoint"};
    }
    settings.endpoint = std::string(endpoint);
    auto pubkey = text_field(entry, "pubkey");
    if (!pubkey) return Error{"the updater settings hold no public key"};
    auto key = parse_minisign_key(*pubkey);
    if (!key) return key.error();
    settings.key = *key;
    bool require = false;
    // An absent field keeps the default of false, but a present one of another type is an error,
    // so a mistyped setting cannot silently turn the requirement off.
    if (auto field = entry["requireSignedVersion"]; field.error() != simdjson::NO_SUCH_FIELD) {
        if (field.get(require) != simdjson::SUCCESS) return Error{"requireSignedVersion is not a boolean"};
    }
    settings.require_signed_version = require;
    std::string_view mode = "passive";
    if (auto field = entry["windows"]["installMode"]; field.error() == simdjson::SUCCESS) {
        if (field.get(mode) != simdjson::SUCCESS) return Error{"installMode is not a text"};
    }
    settings.install_mode = std::string(mode);
    return settings;
}

host::Result<std::optional<host::Update>> read_update_manifest(std::string_view json, const manifest::SemVer& running) {
    simdjson::dom::parser parser;
    simdjson::dom::element manifest;
    if (parser.parse(json).get(manifest) != simdjson::SUCCESS || !manifest.is_object()) {
        return Error{"the update manifest is not a JSON object"};
    }
    auto version = text_field(manifest, "version");
    if (!version) return Error{"the update manifest names no version"};
    auto parsed = manifest::SemVer::parse(*version);
    if (!parsed) return Error{"the update manifest's version is not a semantic version: " + *version};
    // An equal or older version is a normal answer without an update: running 1.2.0 and offered
    // 1.2.0 gives none. The address and signature are checked after this, so their absence matters
    // for newer versions alone.
    if (manifest::compare(*parsed, running) != std::strong_ordering::greater) return std::optional<host::Update>();
    auto url = text_field(manifest, "url");
    auto signature = text_field(manifest, "signature");
    if (!url || url->empty()) return Error{"the update manifest names no download"};
    if (!signature || signature->empty()) return Error{"the update manifest holds no signature"};
    return std::optional<host::Update>(host::Update{*version, *url, *signature});
}

// A settings error does not stop construction; it waits in `settings_` until a method is called.
SignedUpdater::SignedUpdater(std::string_view settings_json, manifest::SemVer running, Fetch fetch, RunInstaller run)
    : settings_(parse_updater_settings(settings_json)),
      running_(std::move(running)),
      fetch_(std::move(fetch)),
      run_(std::move(run)) {}

host::Result<std::optional<host::Update>> SignedUpdater::check() {
    if (!settings_) return settings_.error();
    auto body = fetch_(settings_->endpoint, kManifestLimit);
    if (!body) return body.error();
    return read_update_manifest(*body, running_);
}

host::Result<std::vector<std::uint8_t>> SignedUpdater::download(const host::Update& update) {
    if (!settings_) return settings_.error();
    // The signature is parsed before the fetch, so a malformed one costs no download.
    auto signature = parse_minisign_signature(update.signature);
    if (!signature) return signature.error();
    auto body = fetch_(update.url, kInstallerLimit);
    if (!body) return body.error();
    std::optional<std::string_view> version;
    // The view points into `update`, which outlives the call below. Left empty, it makes the
    // verification skip the version test.
    if (settings_->require_signed_version) version = update.version;
    // The bytes leave this method only after verification, and a failure discards them.
    if (auto verified = verify_minisign(settings_->key, *signature, *body, version); !verified) {
        return verified.error();
    }
    return std::vector<std::uint8_t>(body->begin(), body->end());
}

host::Status SignedUpdater::install(const host::Update&, const std::vector<std::uint8_t>& installer) {
    if (!settings_) return settings_.error();
    return run_(installer, settings_->install_mode);
}

}  // namespace ambrel::updates
