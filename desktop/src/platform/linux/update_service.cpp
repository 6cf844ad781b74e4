// The signed updater with the Linux transport and installer runner.
#include "platform/linux/update_service.h"

#include <cstdlib>
#include <filesystem>

#include "platform/linux/curl_fetch.h"
#include "platform/linux/installer_run.h"
#include "updates/signed_updater.h"

namespace ambrel::platform::linux_host {

namespace {

// Builds the updater by handing the signed updater two callbacks, one that downloads through curl
// and one that runs the installer. The installer's parent folder is looked up at each run, not
// when the service is made.
std::filesystem::path installer_parent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the temporary directory; a relative one
    // would depend on the working directory.
    if (runtime && std::filesystem::path(runtime).is_absolute()) return runtime;
    return std::filesystem::temp_directory_path();
}

}  // namespace

std::shared_ptr<host::Updater> make_update_service(const manifest::AppContext& context) {
    auto entry = context.config.plugins.find(manifest::kUpdaterPlugin);
    if (entry == context.config.plugins.end()) return nullptr;
    return std::make_shared<updates::SignedUpdater>(
        entry->second, context.package_info.version,
        [](const std::string& url, std::size_t max_bytes) { return curl_fetch(url, max_bytes); },
        [](const std::vector<std::uint8_t>& installer, const std::string& mode) -> host::Status {
            auto started = run_installer(installer, mode, installer_parent());
            // Only a failure's error is passed on; a successful run's value is dropped.
            if (!started) return started.error();
            return {};
        });
}

}  // namespace ambrel::platform::linux_host
