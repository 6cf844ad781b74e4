// The update service over a transport and an installer runner: update manifests, versions and signatures.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/updater.h"
#include "semver.h"
#include "updates/minisign.h"

namespace ambrel::updates {

// The configuration's "updater" entry as the service reads it.
struct UpdaterSettings {
    std::string endpoint;
    MinisignKey key;
    bool require_signed_version = false;
    std::string install_mode;
};

// The entry's JSON text as settings; fails when an endpoint, the key or a field's type is missing or wrong.
host::Result<UpdaterSettings> parse_updater_settings(std::string_view json);

// Reads a release from an update manifest: {"version", "url", "signature"} (the signature is the Base64 of
// a minisign signature file; other keys are ignored). None when its version is not newer than `running`.
host::Result<std::optional<host::Update>> read_update_manifest(std::string_view json, const manifest::SemVer& running);

// GET `url` and return the body; fails on a transfer error, an answer other than 2xx, or more than
// `max_bytes`. Blocks on the network.
using Fetch = std::function<host::Result<std::string>(const std::string& url, std::size_t max_bytes)>;
// Runs the verified installer in the given install mode; may end the process.
using RunInstaller = std::function<host::Status(const std::vector<std::uint8_t>& installer, const std::string& mode)>;

class SignedUpdater final : public host::Updater {
public:
    // `settings_json` is the configuration's "updater" entry; when it does not read, every check fails with
    // the reason.
    SignedUpdater(std::string_view settings_json, manifest::SemVer running, Fetch fetch, RunInstaller run);

    host::Result<std::optional<host::Update>> check() override;
    host::Result<std::vector<std::uint8_t>> download(const host::Update& update) override;
    host::Status install(const host::Update& update, const std::vector<std::uint8_t>& installer) override;

private:
    host::Result<UpdaterSettings> settings_;
    manifest::SemVer running_;
    Fetch fetch_;
    RunInstaller run_;
};

}  // namespace ambrel::updates
