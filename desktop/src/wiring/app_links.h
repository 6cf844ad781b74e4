// Second launches and app links: the second-instance callback, the queue for the page and the start-up steps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_link.h"
#include "shell/app.h"

namespace ambrel {

inline constexpr std::string_view kLinkPrefix = "kestrune://";

// The host reads the links.
using host::launch_link;
using host::parse_app_link;

// A later launch: an argument that begins "kestrune://" or is "--autostart" ends it; otherwise the program
// opens. The link itself comes through the app-link listener. UI thread.
void on_second_instance(const AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string& working_dir);

// Queues the links that begin "kestrune://", tells the page, and in the tray style shows the messenger
// window; nothing when none is kept. UI thread.
void queue_deep_links(const AppHandle& app, const std::vector<std::string>& urls);

// The start-up step's app-link steps: register each scheme (the first failure ends the loop), install the
// listener, and queue the links of this start. Every failure is ignored. UI thread.
void setup_app_links(const AppHandle& app, const std::vector<std::string>& schemes);

}  // namespace ambrel
