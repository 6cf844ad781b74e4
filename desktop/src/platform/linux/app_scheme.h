// The embedded web client served to the web view from the app's own secure URI scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "embedded_files.h"

namespace ambrel::platform::linux_host {

// Registers the scheme on `context`, secure and CORS-enabled, answering each request of the app's host with the
// embedded file at its path ("/" is "/index.html") and its Content-Type, or 404. `files` outlives the context.
void register_app_scheme(WebKitWebContext* context, const manifest::EmbeddedFiles& files);

}  // namespace ambrel::platform::linux_host
