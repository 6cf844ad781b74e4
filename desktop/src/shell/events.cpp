// Flag and signal events to the page, through the host's emit.
#include "shell/events.h"

namespace ambrel {

host::Status emit_flag(const App& app, std::string_view event, bool value) {
    return app.host().emit(kWindowLabel, event, value ? "true" : "false");
}

host::Status emit_signal(const App& app, std::string_view event) {
    return app.host().emit(kWindowLabel, event, "null");
}

}  // namespace ambrel
