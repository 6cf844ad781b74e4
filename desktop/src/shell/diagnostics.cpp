// The `KS_DEBUG` switch.
#include "shell/diagnostics.h"

#include "text.h"

namespace ambrel {

bool debug_enabled(const host::Host& host) {
    const auto value = host.env("KS_DEBUG");
    return value && is_valid_utf8(*value);
}

}  // namespace ambrel
