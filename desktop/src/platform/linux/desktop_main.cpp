// The program's start on the Linux host, over a table of embedded web files.
#include "platform/linux/desktop_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_context.h"
#include "platform/linux/curl_fetch.h"
#include "platform/linux/gtk_host.h"
#include "platform/linux/installer_run.h"
#include "updates/signed_updater.h"
#include "wiring/startup.h"

namespace ambrel::platform::linux_host {

namespace {

// The update service when this build has one: fetched with libcurl, the installer run from a private folder.
std::shared_ptr<host::Updater> make_updater(const manifest::AppContext& context) {
    if (!context.updater_configured()) return nullptr;
    auto fetch = [](const std::string& url, std::size_t max_bytes) { return curl_fetch(url, max_bytes); };
    auto run = [](const std::vector<std::uint8_t>& installer, const std::string& mode) -> host::Status {
        auto started = run_installer(installer, mode, std::filesystem::temp_directory_path());
        if (!started) return started.error();
        return {};
    };
    return std::make_shared<updates::SignedUpdater>(context.config.plugins.at(manifest::kUpdaterPlugin),
                                                    context.package_info.version, fetch, run);
}

}  // namespace

void desktop_main(int argc, char** argv, const manifest::EmbeddedTable& files) {
    const auto context = manifest::build_app_context_on_own_thread(
        [&files] { return manifest::app_context(files, manifest::compiled_build_settings()); });
    auto host = std::make_shared<GtkHost>(std::vector<std::string>(argv, argv + argc), context, make_updater(context));
    const int code = ambrel::run(host, context);
    // The watcher threads are detached and may be running still: the process ends without destroying the
    // static objects they may be using (a plain exit would, and could crash under them).
    std::fflush(nullptr);
    std::quick_exit(code);
}

}  // namespace ambrel::platform::linux_host
