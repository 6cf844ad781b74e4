// The scripts the window runs before the page's own, filled in once at start-up.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/window.h"

namespace ambrel {

// `text` with every occurrence of each placeholder replaced by its value in one pass: an inserted value is
// never searched again, so a value that holds a placeholder stays as it is.
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The bridge script with the style's name ("tray" or "notch") and the server the page is to talk to (a JSON
// string literal, or null for the build's) in place of their placeholders.
std::string bridge_script(std::string_view style_name, const std::optional<std::string>& server_url = std::nullopt);
// The development sign-in script for the server's base URL and the handle, each as a JSON string literal.
std::string dev_signin_script(std::string_view server_url, std::string_view handle);
std::string page_text_logger_script();

// The server the development sign-in uses when none is given.
inline constexpr std::string_view kDefaultDevServerUrl = "http://localhost:8787";

// What decides which scripts run: `KS_DEBUG` set, `KS_DESKTOP_DEV_HANDLE` and `KS_SERVER_URL` (absent when unset
// or not valid Unicode), and the text of the script file that `KS_DESKTOP_SCRIPT` names.
struct PageScriptSettings {
    std::string_view style_name;
    bool debug = false;
    std::optional<std::string> dev_handle;
    std::optional<std::string> server_url;
    std::optional<std::string> own_script;
};

// The scripts in the order they run: the page-text logger and the script of one's own (both only with `debug`),
// the development sign-in (with a handle), the bridge (always; with a handle it names `server_url` as the page's
// server).
std::vector<host::InitScript> page_scripts(const PageScriptSettings& settings);

}  // namespace ambrel
