// Style names, the style state's reader and the "messenger-style" file.
#include "style/style.h"

#include "text.h"

namespace ambrel {

// Converts the shell style between a number and a word, and keeps the word in a file of the
// application data folder. Reading falls back to the tray style at each failed step, while writing
// hands the failure to its caller.
std::optional<std::uint8_t> parse_style(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed == "tray") return kStyleTray;
    if (trimmed == "notch") return kStyleNotch;
    return std::nullopt;
}

std::string_view style_name(std::uint8_t style) { return style == kStyleTray ? "tray" : "notch"; }

std::uint8_t current_style(const App& app) {
    ShellStyle& style = app.style();
    const std::lock_guard lock(style.mutex);
    return style.value;
}

std::uint8_t read_style_file(host::Host& host) {
    const auto dir = host.app_data_dir();
    if (!dir) return kStyleTray;
    const auto text = host.read_file(*dir / kStyleFileName);
    if (!text || !is_valid_utf8(*text)) return kStyleTray;
    return parse_style(*text).value_or(kStyleTray);
}

host::Status write_style_file(host::Host& host, std::uint8_t style) {
    const auto dir = host.app_data_dir();
    if (!dir) return dir.error();
    // The folder has to exist before the file can be written, so a first run creates it here.
    if (auto made = host.create_dirs(*dir); !made) return made;
    return host.write_file(*dir / kStyleFileName, style_name(style));
}

}  // namespace ambrel
