// The scripts the window runs before the page's own, filled in once at start-up.
#include "wiring/page_scripts.h"

#include "json_text.h"
#include "wiring/embedded_scripts.h"

namespace ambrel {

// The embedded script texts get their values here and are gathered in running order. The filler
// walks `text` from left to right and copies it byte by byte; where several placeholders match at
// one position, the first listed wins. Server address and handle go in as JSON literals that bring
// their own quotes and escapes.
std::string fill_placeholders(std::string_view text,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            // An empty placeholder would match everywhere without moving `at`, and the loop would
            // not end.
            if (!placeholder.empty() && text.substr(at).starts_with(placeholder)) {
                out.append(value);
                // In "a__X__b" the match at 1 moves `at` to 6, the position of "b".
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out.push_back(text[at++]);
    }
    return out;
}

std::string bridge_script(std::string_view style_name, const std::optional<std::string>& server_url) {
    // Without a server the placeholder becomes the bare word null, not a quoted text.
    std::string url_literal = "null";
    if (server_url) {
        url_literal.clear();
        append_json_string(url_literal, *server_url);
    }
    // The style's name is inserted as it is, without the quoting the address gets.
    return fill_placeholders(embedded::bridge_js, {{"__STYLE__", style_name}, {"__SERVER_URL__", url_literal}});
}

std::string dev_signin_script(std::string_view server_url, std::string_view handle) {
    std::string url_literal;
    append_json_string(url_literal, server_url);
    std::string handle_literal;
    append_json_string(handle_literal, handle);
    return fill_placeholders(embedded::dev_signin_js,
                             {{"__KS_SERVER_URL__", url_literal}, {"__KS_DESKTOP_DEV_HANDLE__", handle_literal}});
}

std::string page_text_logger_script() { return std::string(embedded::page_text_logger_js); }

std::vector<host::InitScript> page_scripts(const PageScriptSettings& settings) {
    std::vector<host::InitScript> scripts;
    if (settings.debug) scripts.push_back({"page_text_logger.js", page_text_logger_script()});
    if (settings.debug && settings.own_script) scripts.push_back({"own_script.js", *settings.own_script});
    if (settings.dev_handle) {
        scripts.push_back(
            {"dev_signin.js",
             dev_signin_script(settings.server_url.value_or(std::string(kDefaultDevServerUrl)), *settings.dev_handle)});
    }
    // The page talks to the server its development sign-in used, when one is named.
    const auto page_server = settings.dev_handle ? settings.server_url : std::nullopt;
    // Without a handle a set `server_url` is ignored and the bridge gets null. With a handle but
    // no address, the sign-in falls back to the default server while the bridge still gets null.
    scripts.push_back({"bridge.js", bridge_script(settings.style_name, page_server)});
    return scripts;
}

}  // namespace ambrel
