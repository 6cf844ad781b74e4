// The page commands: the dispatcher the host calls for each command of the app's page, and the commands.
#include "wiring/commands.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/command_args.h"
#include "island/island_commands.h"
#include "json_text.h"
#include "messenger/messenger_window.h"
#include "shell/events.h"
#include "style/style.h"
#include "tracker.h"
#include "tray/render_tray_icon.h"
#include "tray/tray_menu.h"
#include "wiring/snapshot.h"
#include "wiring/snapshot_events.h"
#include "wiring/style_change.h"

namespace ambrel {

namespace {

using Reply = host::Result<std::string>;

// A command's name becomes a kind, its JSON arguments are parsed, and `run` hands them to the
// function that does the work; the JSON text or error it returns goes back through `reply`.
// Arguments are decoded before anything is carried out, so a bad one leaves no half-done change.
// Commands with nothing to report answer `kNull`, the JSON word null, because an empty text would
// not be JSON. The functions keep no state here: tracker, link queue and windows are reached
// through `App`.
const Reply kNull = std::string("null");

Reply json_bool(bool value) { return std::string(value ? "true" : "false"); }

// The host's words for a managed state that is missing, named by the command's parameter for it.
host::Error missing_state(std::string_view command, std::string_view parameter) {
    return host::Error{"state not managed for field `" + std::string(parameter) + "` on command `" +
                       std::string(command) + "`"};
}

Reply current_snapshot(const App& app) {
    const auto tracker = app.state<Tracker>();
    // No registered tracker is an error, while a tracker that has published nothing yet is
    // answered with null just below.
    if (!tracker) return missing_state("current_snapshot", "state");
    const auto published = tracker_snapshot(*tracker);
    if (!published) return kNull;
    std::string out;
    // The away flag is sampled for this reply; the published snapshot does not carry one.
    write_snapshot_json(make_snapshot(*published, sample_away(app)), out);
    return out;
}

Reply take_links(const App& app) {
    Links& links = app.links();
    std::vector<std::string> taken;
    {
        const std::lock_guard lock(links.mutex);
        // The swap takes the links and empties the queue in one step under the lock, so each link
        // is handed out once and one queued meanwhile waits for the next call. The JSON is built
        // after the lock is released.
        taken.swap(links.links);
    }
    std::string out = "[";
    // Two links a and b give ["a","b"]; an empty queue gives [].
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_json_string(out, taken[i]);
    }
    out.push_back(']');
    return out;
}

// The messenger window is shown and in front of other programs.
bool messenger_in_front(const App& app) {
    WindowState& state = app.window_state();
    // Shown is tested first, so a front flag still set on a hidden window does not count.
    return state.messenger_shown() && state.messenger().front.load();
}

Reply attention(const App& app) {
    const auto window = messenger_window(app);
    // Attention is asked for only when the window exists, is shown and is not in front. The page
    // gets null in each case and cannot tell whether a request was made.
    if (!window || !app.window_state().messenger_shown() || messenger_in_front(app)) return kNull;
    (void)window->request_attention(host::AttentionKind::informational);
    return kNull;
}

Reply close_window(const App& app) {
    // The visibility event depends on what `hide_messenger` returns; the reply is null either way.
    if (messenger::hide_messenger(app)) (void)emit_flag(app, kEventVisibility, false);
    return kNull;
}

Reply open_external(const App& app, const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return host::Error{"not a web link"};
    const host::Status opened = app.host().open_url(url);
    if (!opened) return opened.error();
    return kNull;
}

Reply set_tray(const App& app, const std::optional<std::string>& glow, const std::string& tooltip) {
    const auto icon = app.host().find_tray(tray::kTrayId);
    // A missing tray icon is no error for the page; there is simply nothing to update.
    if (!icon) return kNull;
    (void)icon->set_icon(tray::render_tray_icon(glow ? std::optional<std::string_view>(*glow) : std::nullopt));
    (void)icon->set_tooltip(tooltip);
    return kNull;
}

// The island's shape inside its window: `shapeX` with `shapeY`, `shapeWidth` and `shapeHeight`, or none when
// `shapeX` is missing or null.
host::Result<std::optional<host::LogicalRect>> island_shape(const host::CommandArgs& args) {
    const auto x = args.optional_number("shapeX");
    // Two layers: the outer one fails when the argument cannot be decoded, the inner one is empty
    // when `shapeX` is missing or null.
    if (!x) return x.error();
    // Without `shapeX` the other three are not even read; with it they are all required.
    if (!*x) return std::optional<host::LogicalRect>();
    const auto y = args.number("shapeY");
    if (!y) return y.error();
    const auto width = args.number("shapeWidth");
    if (!width) return width.error();
    const auto height = args.number("shapeHeight");
    if (!height) return height.error();
    // For example, `shapeX` 10, `shapeY` 0, `shapeWidth` 200 and `shapeHeight` 32 give the corner
    // (10, 0) and the size 200 by 32.
    return std::optional(host::LogicalRect{{**x, *y}, {*width, *height}});
}

Reply log(const App& app, const std::string& msg) {
    app.host().diagnostic("[ui] " + msg);
    return kNull;
}

// Decodes the command's arguments in the order it names them and carries it out.
Reply run(const AppHandle& handle, PageCommandKind kind, const host::CommandArgs& args) {
    const App& app = *handle;
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // without its command. The return after the switch serves only values outside the enumerators.
    switch (kind) {
        case PageCommandKind::current_snapshot: return current_snapshot(app);
        case PageCommandKind::take_links: return take_links(app);
        case PageCommandKind::window_open: return json_bool(app.window_state().messenger_shown());
        case PageCommandKind::window_front: return json_bool(messenger_in_front(app));
        case PageCommandKind::get_style: return json_string(style_name(current_style(app)));
        case PageCommandKind::set_style: {
            auto style = args.string("style");
            if (!style) return style.error();
            change_style(handle, *style);
            return kNull;
        }
        case PageCommandKind::set_island_size: {
            const auto width = args.number("width");
            if (!width) return width.error();
            const auto height = args.number("height");
            if (!height) return height.error();
            const auto shape = island_shape(args);
            if (!shape) return shape.error();
            set_island_size(app, *width, *height, *shape);
            return kNull;
        }
        case PageCommandKind::hide_island: hide_island(app); return kNull;
        case PageCommandKind::open_window:
            // In any style but the tray's this does nothing and still answers null.
            if (current_style(app) == kStyleTray) messenger::show_messenger(handle);
            return kNull;
        case PageCommandKind::close_window: return close_window(app);
        case PageCommandKind::attention: return attention(app);
        case PageCommandKind::open_external: {
            const auto url = args.string("url");
            if (!url) return url.error();
            return open_external(app, *url);
        }
        case PageCommandKind::set_tray: {
            // As with `shapeX`, the outer layer is a decoding error and the inner one an absent
            // glow, which draws the icon without it.
            const auto glow = args.optional_string("glow");
            if (!glow) return glow.error();
            const auto tooltip = args.string("tooltip");
            if (!tooltip) return tooltip.error();
            return set_tray(app, *glow, *tooltip);
        }
        case PageCommandKind::log: {
            const auto msg = args.string("msg");
            if (!msg) return msg.error();
            return log(app, *msg);
        }
    }
    return kNull;
}

}  // namespace

std::optional<PageCommandKind> page_command_kind(std::string_view name) {
    using enum PageCommandKind;
    const auto one_of = [name](std::initializer_list<std::pair<std::string_view, PageCommandKind>> names)
        -> std::optional<PageCommandKind> {
        for (const auto& [candidate, kind] : names) {
            if (name == candidate) return kind;
        }
        return std::nullopt;
    };
    // Only names of the same length are compared: "set_style" has 9 characters and is tested
    // against three candidates. A new command must be listed under its exact length, or it is
    // never found.
    switch (name.size()) {
        case 3: return one_of({{"log", log}});
        case 8: return one_of({{"set_tray", set_tray}});
        case 9: return one_of({{"get_style", get_style}, {"set_style", set_style}, {"attention", attention}});
        case 10: return one_of({{"take_links", take_links}});
        case 11:
            return one_of({{"window_open", window_open}, {"open_window", open_window}, {"hide_island", hide_island}});
        case 12: return one_of({{"window_front", window_front}, {"close_window", close_window}});
        case 13: return one_of({{"open_external", open_external}});
        case 15: return one_of({{"set_island_size", set_island_size}});
        case 16: return one_of({{"current_snapshot", current_snapshot}});
        default: return std::nullopt;
    }
}

bool invoke_handler(const AppHandle& app, const host::PageCommand& command, const host::CommandReply& reply) {
    // The page is tested first, so a command from elsewhere has neither its name looked up nor its
    // arguments parsed.
    if (!app->host().is_app_page(command.page_url)) return false;
    const auto kind = page_command_kind(command.name);
    if (!kind) return false;
    const auto args = host::CommandArgs::parse(command.name, command.args_json);
    // From here on the call is ours: arguments that do not parse are answered with their error,
    // and the result is still true. Returning false after a reply would have the host reject a
    // call already answered.
    reply(args ? run(app, *kind, *args) : Reply(args.error()));
    return true;
}

}  // namespace ambrel
