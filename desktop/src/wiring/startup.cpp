// The order of process start and of the start-up step.
#include "wiring/startup.h"

#include <simdjson.h>

#include <system_error>

#include "island/island_watcher.h"
#include "messenger/messenger_window.h"
#include "shell/diagnostics.h"
#include "style/style.h"
#include "text.h"
#include "tracker.h"
#include "tray/tray_menu.h"
#include "updates/updates.h"
#include "wiring/app_links.h"
#include "wiring/commands.h"
#include "wiring/launch_at_login.h"
#include "wiring/page_scripts.h"
#include "wiring/quit.h"
#include "wiring/snapshot_events.h"
#include "wiring/window_events.h"

namespace ambrel {

namespace {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> env_text(const host::Host& host, std::string_view name) {
    auto value = host.env(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// With the debug lines on, the script file that KS_DESKTOP_SCRIPT names runs before the page's own (the
// end-to-end tests drive the program's own page so); a file that cannot be read is said and left out.
std::optional<std::string> own_script(host::Host& host) {
    const auto path = env_text(host, "KS_DESKTOP_SCRIPT");
    if (!path || !debug_enabled(host)) return std::nullopt;
    auto text = host.read_file(*path);
    if (!text) {
        host.diagnostic("ambrel-desktop: KS_DESKTOP_SCRIPT left out: " + text.error().message);
        return std::nullopt;
    }
    return std::move(*text);
}

host::WindowSpec window_spec(host::Host& host, std::string_view style_name) {
    host::WindowSpec params;
    params.label = kWindowLabel;
    params.title = "Ambrel";
    if (auto url = env_text(host, "KS_DESKTOP_URL"); url && is_absolute_url(*url)) params.url = *url;
    params.init_scripts = page_scripts({style_name, debug_enabled(host), env_text(host, "KS_DESKTOP_DEV_HANDLE"),
                                        env_text(host, "KS_SERVER_URL"), own_script(host)});
    return params;
}

// Starts a detached thread; a failure to create it ends the start-up step.
}  // namespace

std::vector<std::string> url_schemes(const manifest::Config& config) {
    std::vector<std::string> schemes;
    auto entry = config.plugins.find(manifest::kDeepLinkPlugin);
    if (entry == config.plugins.end()) return schemes;
    simdjson::dom::parser parser;
    simdjson::dom::array list;
    if (parser.parse(entry->second)["desktop"]["schemes"].get(list) != simdjson::SUCCESS) return schemes;
    for (auto item : list) {
        std::string_view scheme;
        if (item.get(scheme) == simdjson::SUCCESS) schemes.emplace_back(scheme);
    }
    return schemes;
}

bool is_absolute_url(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    auto scheme = host::url_scheme(text);
    if (!scheme) return false;
    if (!is_special_scheme(*scheme)) return true;
    auto rest = text.substr(scheme->size() + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    return !rest.empty() && rest.front() != '?' && rest.front() != '#';
}

TrackerOptions tracker_options_from_env(const host::Host& host) {
    TrackerOptions options;
    if (auto home = env_text(host, "KS_TRACK_HOME")) {
        options.home = *home;
    } else if (auto profile = env_text(host, "USERPROFILE")) {
        options.home = *profile;
    } else if (auto home_dir = env_text(host, "HOME")) {
        options.home = *home_dir;
    }
    options.claude_config_dirs = env_text(host, "CLAUDE_CONFIG_DIR");
    if (auto codex = env_text(host, "CODEX_HOME")) options.codex_home = *codex;
    if (auto appdata = env_text(host, "APPDATA")) {
        options.data_dir = *appdata + "/Kestrune/tracker";
    } else if (auto home_dir = env_text(host, "HOME")) {
        options.data_dir = *home_dir + "/.config" + "/Kestrune/tracker";
    }
    options.sample_input = true;
    return options;
}

host::Status setup_app(const AppHandle& app, const StartupSettings& settings) {
    auto& host = app->host();
    // 1-2. The style, before the window and its bridge script.
    const std::uint8_t shown_style = read_style_file(host);
    {
        const std::lock_guard lock(app->style().mutex);
        app->style().value = shown_style;
    }
    const std::string_view name = style_name(shown_style);

    // 3-5. The page and the window with its scripts.
    auto window = host.build_window(window_spec(host, name));
    if (!window) return window.error();
    host.diagnostic("ambrel-desktop: window ready (" + std::string(name) + ")");

    // 6. The island watcher needs the window and the states, all there by now.
    if (auto started = app->runtime().start("", [app] { foreground_away_watch(app); }); !started) return started;

    // 7. The tracker, registered before the away sampler that looks it up.
    try {
        std::weak_ptr<App> weak = app;
        auto tracker = tracker_new(
            tracker_options_from_env(host),
            [weak](ActivitySnapshot snapshot) {
                if (auto locked = weak.lock()) on_tracker_update(*locked, snapshot);
            },
            settings.tracker_services);
        tracker_start(*tracker);
        app->manage(tracker);
    } catch (const std::system_error& error) {
        return host::Status::failed(error.what());
    }

    // 8. The away sampler.
    if (auto started = app->runtime().start("", [app] { away_sampler(app); }); !started) return started;

    // 9-10. App links, then launch at login, whose state the tray's check item shows.
    setup_app_links(app, settings.url_schemes);
    launch_at_login_at_start(*app);

    // 11. The tray, with the update side when the build has an updater.
    tray::TrayHooks hooks;
    hooks.launch_at_login_enabled = launch_at_login_enabled;
    hooks.set_launch_at_login = set_launch_at_login;
    hooks.start_updates = updates::start_update_loop;
    hooks.check_or_install_update = updates::check_or_install_update;
    hooks.quit = quit_program;
    if (auto built = tray::build_tray(app, settings.updater_configured, std::move(hooks)); !built) return built;

    // 12. The first showing, in the tray style and not at login.
    if (shown_style == kStyleTray && !has_autostart_arg(host.arguments())) messenger::show_messenger(app);
    return {};
}

int run(const std::shared_ptr<host::Host>& host, const manifest::AppContext& context,
        platform::Services tracker_services) {
    StartupSettings settings{context.updater_configured(), url_schemes(context.config), std::move(tracker_services)};
    auto app = std::make_shared<App>(host);

    host::Handlers handlers;
    handlers.setup = [app, settings] { return setup_app(app, settings); };
    handlers.on_command = [app](const host::PageCommand& command, host::CommandReply reply) {
        return invoke_handler(app, command, reply);
    };
    handlers.on_window_event = [app](host::Window& window, host::WindowEvent& event) {
        on_window_event(*app, window, event);
    };
    handlers.on_second_instance = [app](std::vector<std::string> arguments, std::string working_dir) {
        on_second_instance(app, arguments, working_dir);
    };
    handlers.on_quit_request = [app] { quit_program(app); };
    return host->run(std::move(handlers));
}

}  // namespace ambrel
