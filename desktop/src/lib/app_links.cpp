// App links: parsing, the queue in `Links` and the second-instance rule.
#include "lib/app_links.h"

#include <algorithm>
#include <cstdio>

#include "lib/events.h"
#include "lib/launch_at_login.h"
#include "lib/states.h"
#include "lib/url_scheme.h"
#include "messenger/window.h"
#include "style/style.h"

namespace ambrel {

namespace {

// Takes links given to the program from raw text to the page. parse_app_link normalizes a link and
// accepts it only if its scheme is in the given list; launch_link applies that to a command line.
// setup_app_links connects the host's link reports to queue_deep_links, which filters by prefix,
// appends to the shared `Links` queue under its mutex and then signals the page.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

// With "ambrel" in `schemes`, " AMBREL:a b" is trimmed, its scheme lower-cased and its inner space
// escaped, giving "ambrel:a%20b".
std::optional<std::string> parse_app_link(std::string_view text, const std::vector<std::string>& schemes) {
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    // Tabs and line breaks go before the scheme is read, since url_scheme would reject a scheme
    // split by one.
    std::string cleaned;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    auto scheme = url_scheme(cleaned);
    if (!scheme) return std::nullopt;
    if (std::find(schemes.begin(), schemes.end(), *scheme) == schemes.end()) return std::nullopt;
    std::string out = *scheme + ":";
    for (std::size_t i = scheme->size() + 1; i < cleaned.size(); ++i) {
        auto byte = static_cast<unsigned char>(cleaned[i]);
        // An existing "%" passes through unchanged, so text that is already escaped is not escaped
        // twice.
        if (byte <= 0x20 || byte >= 0x7f || byte == '"' || byte == '<' || byte == '>' || byte == '`') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            out += escape;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::optional<std::string> launch_link(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& schemes) {
    // Exactly the program's own name and one argument; any further argument means no link.
    if (arguments.size() != 2) return std::nullopt;
    return parse_app_link(arguments[1], schemes);
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& arguments, const std::string&) {
    for (const auto& argument : arguments) {
        // One such argument anywhere in the list keeps the window from being shown.
        if (argument.starts_with(kLinkPrefix) || argument == kAutostartArg) return;
    }
    messenger::show_main_window(app);
}

void queue_deep_links(const AppHandle& app, const std::vector<std::string>& urls) {
    std::vector<std::string> kept;
    for (const auto& url : urls) {
        if (url.starts_with(kLinkPrefix)) kept.push_back(url);
    }
    if (kept.empty()) return;
    // The lock ends with this block, before the signal, and the links are already queued when the
    // page hears of them.
    if (auto links = app->state<Links>()) {
        const std::lock_guard lock(links->mutex);
        links->links.insert(links->links.end(), kept.begin(), kept.end());
    }
    (void)emit_signal(*app, kEventLinks);
    if (current_style(*app) == kStyleTray) messenger::show_messenger(app);
}

void setup_app_links(const AppHandle& app, const std::vector<std::string>& schemes) {
    auto& host = app->host();
    for (const auto& scheme : schemes) {
        if (!host.register_url_scheme(scheme)) break;
    }
    // A strong handle in the stored handler would keep the App alive as long as the handler
    // itself.
    std::weak_ptr<App> weak = app;
    host.on_links_opened([weak](std::vector<std::string> urls) {
        if (auto locked = weak.lock()) queue_deep_links(locked, urls);
    });
    if (auto current = host.current_links(); current && !current->empty()) queue_deep_links(app, *current);
}

}  // namespace ambrel
