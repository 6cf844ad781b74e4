// The update service the Linux host offers: the signed updater over libcurl and the private installer run.
#pragma once

#include <memory>

#include "app_context.h"
#include "host/updater.h"

namespace ambrel::platform::linux_host {

// None when the configuration has no "updater" entry; otherwise the service for its endpoint and key, running
// the installer from a new private folder under the user's runtime folder (or the temporary folder).
std::shared_ptr<host::Updater> make_update_service(const manifest::AppContext& context);

}  // namespace ambrel::platform::linux_host
