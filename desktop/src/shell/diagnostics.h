// When the debug lines are on: `KS_DEBUG` set to any valid UTF-8 text, the empty text too.
#pragma once

#include "host/host.h"

namespace ambrel {

// Looks the variable up anew on every call.
bool debug_enabled(const host::Host& host);

}  // namespace ambrel
