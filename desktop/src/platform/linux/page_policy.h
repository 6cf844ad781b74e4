// What the web view lets the page do: its scripts, the commands it sends, where it may go, what it may use.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/page_plugins.h"

namespace ambrel::platform::linux_host {

// Adds `source` to run at document start in the top frame only, after the scripts added before it.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source);

// The command a page posted: an object with a "cmd" text and, when present, an "args" object (as JSON text;
// "{}" when absent). None for anything else.
std::optional<host::PageCommand> read_page_command(JSCValue* message);

// The navigations the page may not make itself go to the default browser by the host's rule.
using host::opens_outside;

// Whether the app's own page may have what it asks for: the microphone (audio capture only) and the list of
// capture devices. Everything else is denied.
bool page_may_have(WebKitPermissionRequest* request);

}  // namespace ambrel::platform::linux_host
