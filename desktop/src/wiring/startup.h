// Process start and the start-up step: the application handle, the handlers, and everything the user meets.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.h"
#include "host/host.h"
#include "platform/services.h"
#include "shell/app.h"
#include "tracker_options.h"

namespace ambrel {

// What the start-up step takes from process start.
struct StartupSettings {
    bool updater_configured = false;
    std::vector<std::string> url_schemes;  // from the app-link service's settings
    platform::Services tracker_services;   // the platform the tracker runs on
};

// The app-link service's schemes in the configuration ("deep-link": {"desktop": {"schemes": [...]}}); none
// when the entry does not read.
std::vector<std::string> url_schemes(const manifest::Config& config);

// Whether `text` parses as an absolute URL: a scheme, ":" and, for the web's own schemes, a host.
bool is_absolute_url(std::string_view text);

// The tracker's options from the environment, each variable read once in the fixed order; a variable that
// is unset or not valid UTF-8 counts as absent. Any thread.
TrackerOptions tracker_options_from_env(const host::Host& host);

// The start-up step, in its fixed order: style, page, window with its scripts, island watcher, tracker, away
// sampler, app links, launch at login, tray (with the update loop), first showing. UI thread; the host's
// error when the window, a tray item or the icon cannot be made, or a thread cannot be started.
host::Status setup_app(const AppHandle& app, const StartupSettings& settings);

// Process start after the context is built: creates the application handle with its states, installs the
// start-up step and the handlers, and runs the host's event loop on this thread.
// Returns the exit code: 0 after quitting or for a later launch, 101 when the start-up step failed.
int run(const std::shared_ptr<host::Host>& host, const manifest::AppContext& context,
        platform::Services tracker_services = platform::system_services());

}  // namespace ambrel
