// The host's own page commands ("plugin:…"): event listeners, the links of this start, the link opener.
#include "host/page_plugins.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "host/command_args.h"
#include "json_text.h"

namespace ambrel::host {

namespace {

// The raw JSON text of the member `key` of the object `json`; "null" when it is missing.
Result<std::string> member_json(std::string_view json, std::string_view key) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Arguments that parse but are an array or a bare value are refused as well.
    if (parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS || !root.is_object()) {
        return Error{"the arguments are not a JSON object"};
    }
    simdjson::dom::element value;
    if (root.at_key(key).get(value) != simdjson::SUCCESS) return std::string("null");
    // The element points into the parser's memory, which ends with this function, so the text is
    // returned as a string of its own.
    return simdjson::minify(value);
}

Result<std::string> links_json(Host& host) {
    auto links = host.current_links();
    if (!links) return links.error();
    // No link answers null, not an empty array.
    if (links->empty()) return std::string("null");
    std::string json = "[";
    for (const auto& link : *links) {
        // A length above 1 means that a link already follows the opening bracket.
        if (json.size() > 1) json += ",";
        ambrel::append_json_string(json, link);
    }
    return json + "]";
}

}  // namespace

bool run_page_plugin(Host& host, std::string_view label, const PageCommand& command, const CommandReply& reply) {
    const auto& name = command.name;
    if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
        // Every event goes to the page, whose interface hands it to the listeners it holds.
        reply(std::string("null"));
    } else if (name == "plugin:event|emit") {
        auto args = CommandArgs::parse(name, command.args_json);
        // The comma form answers the page and still returns true: the command counts as taken even
        // when it fails, so dispatch_command does not reply again.
        if (!args) return reply(args.error()), true;
        auto event = args->string("event");
        if (!event) return reply(event.error()), true;
        // Kept as raw JSON so that a payload of any shape passes through unchanged; a missing one
        // is sent as null.
        auto payload = member_json(command.args_json, "payload");
        if (!payload) return reply(payload.error()), true;
        // The event goes back to the window that sent the command, through the same name and page
        // checks as the program's own events.
        if (auto sent = host.emit(label, *event, *payload); !sent) return reply(sent.error()), true;
        reply(std::string("null"));
    } else if (name == "plugin:deep-link|get_current") {
        reply(links_json(host));
    } else if (name == "plugin:opener|open_url") {
        auto args = CommandArgs::parse(name, command.args_json);
        if (!args) return reply(args.error()), true;
        auto url = args->string("url");
        if (!url) return reply(url.error()), true;
        // Checked before open_url, so other schemes, such as file, never reach the system's
        // opener.
        if (!opens_outside(*url)) return reply(Error{"only web, mail and phone addresses open"}), true;
        if (auto opened = host.open_url(*url); !opened) return reply(opened.error()), true;
        reply(std::string("null"));
    } else {
        return false;
    }
    return true;
}

bool opens_outside(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    // Schemes ignore case, so "HTTPS" has to match. The unsigned char parameter matters because
    // tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Web addresses need the slashes, so "http:page" is refused; mailto and tel have none.
    if (scheme == "http" || scheme == "https") return url.substr(colon).starts_with("://");
    return scheme == "mailto" || scheme == "tel";
}

}  // namespace ambrel::host
