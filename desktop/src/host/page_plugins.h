// The host's own page commands ("plugin:…"): event listeners, the links of this start, the link opener.
#pragma once

#include <string_view>

#include "host/host.h"

namespace ambrel::host {

// Carries out one of the host's own commands for the window `label` and answers it; false, answering
// nothing, for any other name. UI thread.
bool run_page_plugin(Host& host, std::string_view label, const PageCommand& command, const CommandReply& reply);

// Whether an address that the page may not show is one for the default browser: http, https, mailto or tel.
bool opens_outside(std::string_view url);

}  // namespace ambrel::host
