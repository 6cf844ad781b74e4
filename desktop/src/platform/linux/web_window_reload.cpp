// The program's window on Linux: its page loaded again after the page's web process ended.
#include "platform/linux/web_window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/gtk_host.h"

namespace ambrel::platform::linux_host {

// A page whose web process crashed or went over its memory limit is dead: the view would keep it, blank or frozen,
// with the bridge silent. It is loaded again from the window's first address, on a later turn than WebKit's word of
// the end; until it has drawn, the view shows its last whole picture, as for a fresh load. An end asked for through the
// API is the program's own.
void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const auto wait = self.reload_backoff_.next(ReloadBackoff::Clock::now());
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
    self.host_.diagnostic(std::string("ambrel-desktop: the page's web process ") + why + ", loading the page again" +
                          (wait.count() > 0 ? " in " + std::to_string(wait.count() / 1000) + " s" : ""));
    self.drawn_size_ = {0, 0};
    self.reloading_ = true;
    g_timeout_add(
        guint(wait.count()),
        [](gpointer data) -> gboolean {
            auto* weak = static_cast<std::weak_ptr<WebWindow>*>(data);
            if (auto window = weak->lock(); window && window->window_ != nullptr) {
                webkit_web_view_load_uri(window->view_, window->start_url_.c_str());
            }
            delete weak;
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<WebWindow>(self.weak_from_this()));
}

// The new web process's page says it has drawn before WebKit holds a frame of it, and WebKit paints nothing meanwhile,
// which in a transparent view no other check tells from a picture. After a reload the view takes a frame only once
// something is drawn in it, and every frame after that.
bool WebWindow::drawn_since_reload(cairo_surface_t* frame) {
    if (!reloading_) return true;
    const cairo_rectangle_int_t view{0, 0, view_size_.first, view_size_.second};
    cairo_surface_t* picture = cairo_surface_map_to_image(frame, &view);
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    // A picture without alpha, or one that could not be read, cannot tell: it counts as drawn.
    bool drawn = data == nullptr || cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32;
    const int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; !drawn && row < view.height; ++row) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(row) * stride);
        drawn = std::any_of(pixels, pixels + view.width, [](std::uint32_t pixel) { return (pixel >> 24) != 0; });
    }
    cairo_surface_unmap_image(frame, picture);
    reloading_ = !drawn;
    return drawn;
}

}  // namespace ambrel::platform::linux_host
