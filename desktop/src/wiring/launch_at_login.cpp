// The launch-at-login entry through the host, and its first-start marker.
#include "wiring/launch_at_login.h"

#include <algorithm>

namespace ambrel {

// The host's autostart entry is itself the on/off state; no copy is kept. The start-up rule turns
// it on once and leaves a marker file, so an entry the user removed later is not brought back.
bool launch_at_login_enabled(const App& app) { return app.host().autostart_command().has_value(); }

std::string quote_argument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        // For example, C:\a 50% becomes "C:\\a 50%%".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

bool set_launch_at_login(const App& app, bool on) {
    auto& host = app.host();
    if (on) {
        auto path = host.executable_path();
        if (!path) return false;
        return host.set_autostart_command(quote_argument(*path) + " " + std::string(kAutostartArg)).ok();
    }
    (void)host.remove_autostart_command();
    // The entry's absence decides, not the removal's own result, so turning off what was already
    // off succeeds.
    return !launch_at_login_enabled(app);
}

void launch_at_login_at_start(const App& app) {
    auto& host = app.host();
    auto dir = host.app_data_dir();
    if (!dir) return;
    const auto marker = *dir / kLoginMarker;
    if (host.file_exists(marker)) {
        if (launch_at_login_enabled(app)) (void)set_launch_at_login(app, true);
        return;
    }
    // Without the marker the next start counts as the first again and retries.
    if (!set_launch_at_login(app, true)) return;
    (void)host.create_dirs(*dir);
    (void)host.write_file(marker, "");
}

bool has_autostart_arg(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), kAutostartArg) != arguments.end();
}

}  // namespace ambrel
