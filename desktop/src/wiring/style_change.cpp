// The page's change of style: stored, kept in "messenger-style", told to the page, and the window follows.
#include "wiring/style_change.h"

#include <mutex>
#include <string>

#include "json_text.h"
#include "messenger/messenger_window.h"
#include "shell/events.h"
#include "style/style.h"

namespace ambrel {

// A style text is parsed, compared with the shared ShellStyle and, when it differs, passed on in
// turn to the file, the diagnostics, the page and the window. The page is told before the window
// changes, so the visibility event that comes with showing the messenger arrives second.
void change_style(const AppHandle& app, std::string_view text) {
    const auto parsed = parse_style(text);
    if (!parsed) return;
    ShellStyle& state = app->style();
    {
        const std::lock_guard lock(state.mutex);
        if (state.value == *parsed) return;
        state.value = *parsed;
    }
    (void)write_style_file(app->host(), *parsed);
    const std::string_view name = style_name(*parsed);
    app->host().diagnostic("ambrel-desktop: messenger style " + std::string(name));
    // Event payloads are JSON, so the name goes out with its quotes: notch is sent as "notch".
    std::string payload;
    append_json_string(payload, name);
    (void)app->host().emit(kWindowLabel, kEventStyle, payload);
    if (*parsed == kStyleNotch) {
        (void)messenger::hide_messenger(*app);
    } else {
        messenger::show_messenger(app);
    }
}

}  // namespace ambrel
