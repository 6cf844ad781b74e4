// App links: the queue in `Links` and the second-instance rule.
#include "wiring/app_links.h"

#include "messenger/messenger_window.h"
#include "shell/events.h"
#include "style/style.h"
#include "wiring/launch_at_login.h"

namespace ambrel {

// Links reach the page through one mutex-guarded queue, filled by the host's listener and by the
// links of this start; a signal tells the page, which fetches them with `take_links`. A second
// launch never queues links itself: it only decides whether to show the window.
void on_second_instance(const AppHandle& app, const std::vector<std::string>& arguments, const std::string&) {
    for (const auto& argument : arguments) {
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
    {
        Links& links = app->links();
        const std::lock_guard lock(links.mutex);
        // Appended, so links the page has not taken yet stay ahead of the new ones.
        links.links.insert(links.links.end(), kept.begin(), kept.end());
    }
    (void)emit_signal(*app, kEventLinks);
    if (current_style(*app) == kStyleTray) messenger::show_messenger(app);
}

void setup_app_links(const AppHandle& app, const std::vector<std::string>& schemes) {
    auto& host = app->host();
    for (const auto& scheme : schemes) {
        if (!host.register_url_scheme(scheme)) break;
    }
    // A weak pointer, so that the host's listener does not keep the `App` alive; links that come
    // after its end are dropped.
    std::weak_ptr<App> weak = app;
    host.on_links_opened([weak](std::vector<std::string> urls) {
        if (auto locked = weak.lock()) queue_deep_links(locked, urls);
    });
    if (auto current = host.current_links(); current && !current->empty()) queue_deep_links(app, *current);
}

}  // namespace ambrel
