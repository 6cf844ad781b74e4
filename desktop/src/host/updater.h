// The signed-update service: finds a newer release, downloads its verified installer and runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace ambrel::host {

// A release that a check found, as the update manifest describes it.
struct Update {
    std::string version;
    std::string url;
    std::string signature;
};

// Any thread but the UI thread for `check` and `download`: both block on the network.
class Updater {
public:
    virtual ~Updater() = default;
    // Asks the update server; none when the running version is the newest. Fails on a transfer error or a
    // manifest that does not read.
    virtual Result<std::optional<Update>> check() = 0;
    // The whole installer, verified against the configured public key and the release's version. Fails on a
    // transfer error, an answer other than success, or a signature that does not verify.
    virtual Result<std::vector<std::uint8_t>> download(const Update& update) = 0;
    // Runs the installer in its passive mode; may end the process. Blocks until the installer has started.
    virtual Status install(const Update& update, const std::vector<std::uint8_t>& installer) = 0;
};

}  // namespace ambrel::host
