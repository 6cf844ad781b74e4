// The host's own page commands ("plugin:…"): event listeners, the links of this start, the link opener.
#pragma once

#include "host/host.h"

namespace ambrel::platform::linux_host {

// Carries out one of the host's own commands for the window `label` and answers it; false, answering
// nothing, for any other name. UI thread.
bool run_page_plugin(host::Host& host, std::string_view label, const host::PageCommand& command,
                     const host::CommandReply& reply);

}  // namespace ambrel::platform::linux_host
