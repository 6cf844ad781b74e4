// The program's window on Linux: the GtkWindow, its web view, the page's scripts and commands, and its shapes.
#include "platform/linux/web_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/app_scheme.h"
#include "platform/linux/gtk_host.h"
#include "platform/linux/page_policy.h"
#include "platform/linux/x11_desktop.h"
#include "tray/tray_logo.h"

namespace ambrel::platform::linux_host {

namespace {

// The name the page's interface posts its commands to.
constexpr const char* kMessageHandler = "ambrelHost";

GdkRGBA to_gdk(host::Rgba colour) {
    return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// A delivery that the page's script threw on is the page's fault; it is reported, never retried.
void on_delivered(GObject* view, GAsyncResult* result, gpointer host) {
    GError* failure = nullptr;
    if (JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &failure)) {
        g_object_unref(value);
    }
    if (failure != nullptr) {
        static_cast<GtkHost*>(host)->diagnostic(std::string("ambrel-desktop: an event did not reach the page: ") +
                                                failure->message);
        g_error_free(failure);
    }
}

host::Status gone() { return host::Status::failed("the window is gone"); }

// The web process gives memory back (caches purged, a collection) once it holds more than a third of this, and
// harder past a half; it is never killed for it.
constexpr guint kWebProcessMemoryLimitMib = 200;

// A web context for one page served from memory: the smallest memory caches (nothing is fetched twice from
// elsewhere), and memory given back under a limit fitted to a single-page program.
WebKitWebContext* single_page_context(WebKitWebsiteDataManager* data) {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMib);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

GdkPixbuf* decode_png(std::string_view png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return nullptr;
    bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    decoded = gdk_pixbuf_loader_close(loader, nullptr) && decoded;
    GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

// The program's logo as the window's icon: the tray's 32 x 32 and the web client's larger one, when it has it.
void set_logo_icon(GtkWindow* window, const manifest::EmbeddedFiles& files) {
    const auto small = tray::tray_logo_png();
    std::vector<std::string> pngs{std::string(reinterpret_cast<const char*>(small.data()), small.size())};
    if (auto large = files.get("/icons/icon-192.png")) pngs.push_back(std::move(large->bytes));
    GList* icons = nullptr;
    for (const auto& png : pngs) {
        if (GdkPixbuf* icon = decode_png(png)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

host::Result<std::shared_ptr<WebWindow>> WebWindow::create(GtkHost& host, const host::WindowSpec& params) {
    std::shared_ptr<WebWindow> window(new WebWindow(host, params.label));
    if (auto built = window->build(params); !built) return built.error();
    return window;
}

host::Status WebWindow::build(const host::WindowSpec& params) {
    auto data_dir = host_.app_data_dir();
    if (!data_dir) return data_dir.error();
    const auto storage = *data_dir / "webview";

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window_ == nullptr) return host::Status::failed("GTK could not make a window");
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), params.title.c_str());
    set_logo_icon(GTK_WINDOW(window_), host_.context().assets);
    if (params.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)); visual != nullptr) {
            gtk_widget_set_visual(window_, visual);
        }
        gtk_widget_set_app_paintable(window_, TRUE);
    }
    background_ = params.background;
    if (params.dark_theme) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }

    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", (storage / "data").c_str(), "base-cache-directory",
                                        (storage / "cache").c_str(), nullptr);
    WebKitWebContext* web_context = single_page_context(data);
    g_object_unref(data);
    register_app_scheme(web_context, host_.context().assets);

    content_ = webkit_user_content_manager_new();
    for (const auto& script : host_.context().page_api_scripts) {
        add_top_frame_script(content_, std::string(script.text));
    }
    for (const auto& script : params.init_scripts) add_top_frame_script(content_, script.source);
    g_signal_connect(content_, "script-message-with-reply-received::ambrelHost", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kMessageHandler, nullptr);

    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content_, nullptr));
    g_object_unref(web_context);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, host_.env("KS_DEBUG").has_value());
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // One page that never navigates back: no back-forward cache keeping a page alive.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    const host::Rgba ground = params.transparent ? host::Rgba{0, 0, 0, 0} : params.background;
    const GdkRGBA clear = to_gdk(ground);
    webkit_web_view_set_background_color(view_, &clear);
    view_opaque_ = ground.alpha == 255;

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "size-allocate", G_CALLBACK(on_view_allocated), this);
    g_signal_connect(view_, "draw", G_CALLBACK(on_view_draw), this);
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);

    decorated_ = params.decorations;
    gtk_window_set_decorated(GTK_WINDOW(window_), decorated_);
    gtk_window_set_keep_above(GTK_WINDOW(window_), params.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), params.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), params.skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), params.focused);
    // Never non-resizable: such a window grows to its page. A fixed size is a minimum equal to the maximum.
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    resizable_ = params.resizable;
    gtk_widget_realize(window_);
    apply_x_background();
    g_signal_connect_after(
        view_, "realize",
        G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<WebWindow*>(self)->apply_x_background(); }), this);

    start_url_ = params.url ? *params.url : std::string(host::kAppOrigin) + "/index.html";
    webkit_web_view_load_uri(view_, start_url_.c_str());
    if (params.visible) {
        if (auto shown = show(); !shown) return shown;
    }
    return {};
}

WebWindow::~WebWindow() {
    if (window_ != nullptr) {
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }
    if (content_ != nullptr) g_object_unref(content_);
    keep(nullptr);
}

host::Status WebWindow::change(std::function<host::Status(WebWindow&)> apply) {
    if (host_.on_ui_thread()) return window_ != nullptr ? apply(*this) : gone();
    if (!host_.loop_running()) return host::Status::failed("the event loop is not running");
    host_.post([weak = weak_from_this(), apply = std::move(apply)] {
        if (auto self = weak.lock(); self && self->window_ != nullptr) (void)apply(*self);
    });
    return {};
}

template <class T>
std::optional<T> WebWindow::query(std::function<std::optional<T>(WebWindow&)> ask) {
    return host_.ask_ui<T>([weak = weak_from_this(), ask = std::move(ask)]() -> std::optional<T> {
        auto self = weak.lock();
        if (!self || self->window_ == nullptr) return std::nullopt;
        return ask(*self);
    });
}

double WebWindow::scale() const { return gtk_widget_get_scale_factor(window_); }

unsigned long WebWindow::xid() const { return x11_window_id(gtk_widget_get_window(window_)); }

std::string WebWindow::page_url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : "";
}

void WebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        view_, "const host = window.__ambrelHost; if (host) host.__deliver(event, JSON.parse(payload));", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, on_delivered, &host_);
}

// Calls `then` with the size the page has drawn at, once it has heard of `size` (or of the size it was given instead)
// and drawn two frames at it, unless the window is gone by then; with none when the page could not be asked.
void WebWindow::when_drawn_at(std::pair<int, int> size,
                              std::function<void(WebWindow&, std::optional<std::pair<int, int>>)> then) {
    constexpr const char* kDrawnAtSize =
        "const frame = () => new Promise((r) => requestAnimationFrame(r));"
        "for (let i = 0; i < 30 && (innerWidth !== width || innerHeight !== height); i++) await frame();"
        "const seen = [innerWidth, innerHeight];"
        "await frame(); await frame();"
        "return seen[0] === innerWidth && seen[1] === innerHeight ? seen : [0, 0];";
    struct Waiting {
        std::weak_ptr<WebWindow> window;
        std::function<void(WebWindow&, std::optional<std::pair<int, int>>)> then;
    };
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "width", g_variant_new_int32(size.first));
    g_variant_builder_add(&args, "{sv}", "height", g_variant_new_int32(size.second));
    webkit_web_view_call_async_javascript_function(
        view_, kDrawnAtSize, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
            std::optional<std::pair<int, int>> drawn;
            if (JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                if (jsc_value_is_array(value)) {
                    JSCValue* width = jsc_value_object_get_property_at_index(value, 0);
                    JSCValue* height = jsc_value_object_get_property_at_index(value, 1);
                    drawn = std::pair(jsc_value_to_int32(width), jsc_value_to_int32(height));
                    g_object_unref(width);
                    g_object_unref(height);
                }
                g_object_unref(value);
            }
            if (auto self = waiting->window.lock(); self && self->window_ != nullptr) waiting->then(*self, drawn);
        },
        new Waiting{weak_from_this(), std::move(then)});
}

// Waits for the page to draw at `size` (or at the size it is given instead): once it has drawn at the view's
// size, the view shows the page's frames again (once WebKit holds one of that size), and a window being revealed
// is made opaque when the first of them is painted. A page that cannot be asked (between two documents) is asked
// again once it has loaded.
void WebWindow::show_when_drawn(std::pair<int, int> size) {
    when_drawn_at(size, [](WebWindow& self, std::optional<std::pair<int, int>> drawn) {
        if (drawn != self.view_size_) return;
        self.drawn_size_ = self.view_size_;
        gtk_widget_queue_draw(GTK_WIDGET(self.view_));
    });
}

// A window manager draws a frame at once, whatever the window's opacity: a window with one is mapped without it,
// transparent, and gets it only once it has painted its page's picture, placed again as it was asked to be.
void WebWindow::reveal() {
    gtk_widget_set_opacity(window_, 1);
    apply_x_background();
    gtk_widget_queue_draw(window_);
    if (!decorated_) return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    if (clock == nullptr) return;
    struct Painted {
        std::weak_ptr<WebWindow> window;
        GdkFrameClock* clock;
        gulong handler = 0;
    };
    auto* painted = new Painted{weak_from_this(), clock};
    painted->handler = g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto* once = static_cast<Painted*>(data);
            if (auto self = once->window.lock(); self && self->window_ != nullptr && self->decorated_) {
                gtk_window_set_decorated(GTK_WINDOW(self->window_), TRUE);
                self->apply_place();
            }
            g_signal_handler_disconnect(once->clock, once->handler);  // ends `once`
        }),
        painted, [](gpointer data, GClosure*) { delete static_cast<Painted*>(data); }, GConnectFlags(0));
}

host::Status WebWindow::show() {
    return change([](WebWindow& self) {
        self.apply_place();
        // The web view still holds the picture of the window's last form: a window being mapped stays transparent,
        // with nothing kept, until its page has drawn at the new size.
        const bool mapping = !gtk_widget_get_visible(self.window_);
        if (mapping) {
            gtk_widget_set_opacity(self.window_, 0);
            gtk_window_set_decorated(GTK_WINDOW(self.window_), FALSE);
            self.revealing_ = true;
            self.drawn_size_ = {0, 0};
            self.keep(nullptr);
            self.apply_x_background();
        }
        gtk_widget_show(self.window_);
        if (mapping) self.show_when_drawn(self.size_ ? self.layout().view_size : self.view_size_);
        // A window manager may clamp or re-place a window in the turn it maps: say it again on the next.
        self.host_.post([weak = self.weak_from_this()] {
            if (auto again = weak.lock(); again && again->window_ != nullptr) again->apply_place();
        });
        return host::Status();
    });
}

// The window manager takes a window's frame away only after the window is gone, and the frame shows its own ground
// meanwhile: the window and its frame are made transparent first.
host::Status WebWindow::hide() {
    return change([](WebWindow& self) {
        if (gtk_widget_get_visible(self.window_)) {
            gtk_widget_set_opacity(self.window_, 0);
            x11_make_frame_transparent(gtk_widget_get_window(self.window_));
        }
        gtk_widget_hide(self.window_);
        return host::Status();
    });
}

host::Status WebWindow::set_focus() {
    return change([](WebWindow& self) {
        gtk_window_present_with_time(GTK_WINDOW(self.window_), gtk_get_current_event_time());
        gtk_widget_grab_focus(GTK_WIDGET(self.view_));
        return host::Status();
    });
}

host::Status WebWindow::maximize() {
    return change([](WebWindow& self) {
        gtk_window_maximize(GTK_WINDOW(self.window_));
        return host::Status();
    });
}

host::Status WebWindow::unminimize() {
    return change([](WebWindow& self) {
        gtk_window_deiconify(GTK_WINDOW(self.window_));
        return host::Status();
    });
}

host::Status WebWindow::set_decorations(bool on) {
    return change([on](WebWindow& self) {
        self.decorated_ = on;
        if (!self.revealing_) gtk_window_set_decorated(GTK_WINDOW(self.window_), on);
        return host::Status();
    });
}

// X11 window managers draw (or leave out) the frame's shadow themselves.
host::Status WebWindow::set_shadow(bool) {
    return change([](WebWindow&) { return host::Status(); });
}

host::Status WebWindow::set_always_on_top(bool on) {
    return change([on](WebWindow& self) {
        gtk_window_set_keep_above(GTK_WINDOW(self.window_), on);
        return host::Status();
    });
}

host::Status WebWindow::set_skip_taskbar(bool on) {
    return change([on](WebWindow& self) {
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(self.window_), on);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(self.window_), on);
        return host::Status();
    });
}

host::Status WebWindow::set_background_color(host::Rgba colour) {
    return change([colour](WebWindow& self) {
        self.background_ = colour;
        self.apply_x_background();
        gtk_widget_queue_draw(self.window_);
        return host::Status();
    });
}

host::Status WebWindow::set_webview_background_color(host::Rgba colour) {
    return change([colour](WebWindow& self) {
        const GdkRGBA rgba = to_gdk(colour);
        webkit_web_view_set_background_color(self.view_, &rgba);
        self.view_opaque_ = colour.alpha == 255;
        return host::Status();
    });
}

host::Status WebWindow::request_attention(host::AttentionKind kind) {
    return change([kind](WebWindow& self) {
        gtk_window_set_urgency_hint(GTK_WINDOW(self.window_), TRUE);
        self.attention_until_focus_ = kind == host::AttentionKind::critical;
        if (!self.attention_until_focus_) {
            g_timeout_add_seconds(
                3,
                [](gpointer data) -> gboolean {
                    auto* weak = static_cast<std::weak_ptr<WebWindow>*>(data);
                    if (auto window = weak->lock(); window && window->window_ != nullptr) {
                        if (!window->attention_until_focus_) {
                            gtk_window_set_urgency_hint(GTK_WINDOW(window->window_), FALSE);
                        }
                    }
                    delete weak;
                    return G_SOURCE_REMOVE;
                },
                new std::weak_ptr<WebWindow>(self.weak_from_this()));
        }
        return host::Status();
    });
}

std::optional<bool> WebWindow::is_minimized() {
    return query<bool>(
        [](WebWindow& self) -> std::optional<bool> { return (self.state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

std::optional<bool> WebWindow::is_maximized() {
    return query<bool>([](WebWindow& self) -> std::optional<bool> {
        return gtk_window_is_maximized(GTK_WINDOW(self.window_)) != FALSE;
    });
}

// In a window of a fixed extent, the web view's place and size: those the shell asked for.
std::optional<host::PhysicalPosition> WebWindow::outer_position() {
    return query<host::PhysicalPosition>([](WebWindow& self) -> std::optional<host::PhysicalPosition> {
        const double scale = self.scale();
        int x = 0;
        int y = 0;
        GdkWindow* gdk = gtk_widget_get_window(self.window_);
        if (gdk != nullptr && gtk_widget_get_visible(self.window_)) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            x = frame.x;
            y = frame.y;
        } else {
            gtk_window_get_position(GTK_WINDOW(self.window_), &x, &y);
        }
        const auto [left, top] = self.layout().view_position;
        return host::PhysicalPosition{std::int32_t(std::lround((x + left) * scale)),
                                      std::int32_t(std::lround((y + top) * scale))};
    });
}

std::optional<host::PhysicalSize> WebWindow::inner_size() {
    return query<host::PhysicalSize>([](WebWindow& self) -> std::optional<host::PhysicalSize> {
        const double scale = self.scale();
        const host::LogicalSize size = self.extent_ && self.size_ ? *self.size_ : self.toolkit_size();
        return host::PhysicalSize{std::uint32_t(std::lround(std::lround(size.width) * scale)),
                                  std::uint32_t(std::lround(std::lround(size.height) * scale))};
    });
}

// --- Window events ---------------------------------------------------------------------------------------

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    host::WindowEvent event(host::WindowEvent::Kind::close_requested);
    self.host_.window_event(self, event);
    if (event.close_refused()) return TRUE;
    gtk_widget_hide(self.window_);
    self.host_.forget_window(self.label_);  // may end this object
    return TRUE;
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    const std::pair position(configure->x, configure->y);
    const std::pair size(configure->width, configure->height);
    if (self.last_position_ != position) {
        self.last_position_ = position;
        host::WindowEvent event(host::WindowEvent::Kind::moved);
        self.host_.window_event(self, event);
    }
    if (self.last_size_ != size) {
        self.last_size_ = size;
        host::WindowEvent event(host::WindowEvent::Kind::resized);
        self.host_.window_event(self, event);
    }
    return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    if (self.attention_until_focus_) {
        self.attention_until_focus_ = false;
        gtk_window_set_urgency_hint(GTK_WINDOW(self.window_), FALSE);
    }
    host::WindowEvent event(host::WindowEvent::Kind::focused);
    self.host_.window_event(self, event);
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    host::WindowEvent event(host::WindowEvent::Kind::unfocused);
    self.host_.window_event(self, event);
    return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    self.state_ = state->new_window_state;
    host::WindowEvent event(host::WindowEvent::Kind::other);
    self.host_.window_event(self, event);
    return FALSE;
}

// The X server fills the rows a window gains with its windows' background before the toolkit paints them: the
// window's own colour (transparent for the island), not what the window manager's frame holds beneath.
void WebWindow::apply_x_background() {
    const GdkRGBA colour = to_gdk(revealing_ ? host::Rgba{0, 0, 0, 0} : background_);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (GtkWidget* widget : {window_, GTK_WIDGET(view_)}) {
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (gdk == nullptr) continue;
        gdk_window_set_background_rgba(gdk, &colour);
        if (colour.alpha < 1) x11_set_translucent_background(gdk, colour);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean WebWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    const auto& self = *static_cast<WebWindow*>(data);
    const host::Rgba colour = self.revealing_ ? host::Rgba{0, 0, 0, 0} : self.background_;
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return FALSE;
}

// The web view shows the page's frames only once the page has drawn at the view's size; until then it shows the
// last whole picture where it was on the screen (the view may have moved in the window since), with the rest
// transparent. WebKit's own renderer paints the frame it holds through a vertical flip about that frame's height and
// clips after the flip, so in a view of another height than the frame it shows nothing, a frame shifted up or down,
// or rows of plain background. Each frame is therefore painted into a picture at least as large as any frame the
// view has held, where it lands at the top left whatever its size, and only the view's part of it is shown.
void WebWindow::on_view_allocated(GtkWidget* view, GdkRectangle* box, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    self.view_position_ = {box->x, box->y};
    const std::pair size(box->width, box->height);
    const auto before = std::exchange(self.view_size_, size);
    if (before == size) return;
    self.frame_extent_ = {std::max({self.frame_extent_.first, before.first, size.first}),
                          std::max({self.frame_extent_.second, before.second, size.second})};
    // A tooltip belongs to an element of the picture that is about to change: it goes with it.
    gtk_widget_set_has_tooltip(view, FALSE);
    gtk_widget_trigger_tooltip_query(view);
    if (size != self.drawn_size_) self.show_when_drawn(size);
}

gboolean WebWindow::on_view_draw(GtkWidget* view, cairo_t* cr, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    // WebKit takes each frame the page sends when it paints it, and the page waits for that before its next one:
    // a frame the view does not show yet is painted all the same.
    cairo_surface_t* frame =
        gdk_window_create_similar_surface(gtk_widget_get_window(view), CAIRO_CONTENT_COLOR_ALPHA,
                                          std::max(self.frame_extent_.first, self.view_size_.first),
                                          std::max(self.frame_extent_.second, self.view_size_.second));
    cairo_t* frame_cr = cairo_create(frame);
    GTK_WIDGET_GET_CLASS(view)->draw(view, frame_cr);
    cairo_destroy(frame_cr);
    if (self.drawn_size_ == self.view_size_ && self.fills_view(frame) && self.drawn_since_reload(frame)) {
        self.keep(frame);
        self.kept_position_ = self.view_position_;
        if (std::exchange(self.revealing_, false)) {
            self.host_.post([weak = self.weak_from_this()] {
                if (auto shown = weak.lock(); shown && shown->window_ != nullptr) shown->reveal();
            });
        }
    } else {
        cairo_surface_destroy(frame);
    }
    // Where it was on the screen, however the view has moved in the window since.
    if (self.kept_ != nullptr) {
        cairo_set_source_surface(cr, self.kept_, self.kept_position_.first - self.view_position_.first,
                                 self.kept_position_.second - self.view_position_.second);
        cairo_paint(cr);
    }
    return TRUE;
}

// Whether a frame WebKit painted is of the view's size, not one it still holds from before: the page's word that it
// has drawn may come before the frame itself. Only a view with an opaque ground can tell, by its last pixel: a
// smaller frame leaves it clear.
bool WebWindow::fills_view(cairo_surface_t* frame) const {
    if (!view_opaque_) return true;
    const cairo_rectangle_int_t last{view_size_.first - 1, view_size_.second - 1, 1, 1};
    cairo_surface_t* pixel = cairo_surface_map_to_image(frame, &last);
    cairo_surface_flush(pixel);
    const unsigned char* data = cairo_image_surface_get_data(pixel);
    // A picture without alpha, or one that could not be read, cannot tell: it counts as whole.
    const bool told = data != nullptr && cairo_image_surface_get_format(pixel) == CAIRO_FORMAT_ARGB32;
    const bool opaque = told && (*reinterpret_cast<const std::uint32_t*>(data) >> 24) == 0xff;
    cairo_surface_unmap_image(frame, pixel);
    return !told || opaque;
}

void WebWindow::keep(cairo_surface_t* picture) {
    if (kept_ != nullptr) cairo_surface_destroy(kept_);
    kept_ = picture;
}

// --- The page --------------------------------------------------------------------------------------------

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    auto command = read_page_command(message);
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(message);
    g_object_ref(js);
    auto answered = std::make_shared<bool>(false);
    host::CommandReply answer = [&host = self.host_, reply, js, answered](host::Result<std::string> result) {
        // Answered on the UI thread, once; the page's promise settles with the reply's text or its error.
        auto settle = [reply, js, answered, result = std::move(result)] {
            if (*answered) return;
            *answered = true;
            if (result) {
                JSCValue* value = jsc_value_new_string(js, result->c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };
        if (host.on_ui_thread())
            settle();
        else
            host.post(std::move(settle));
    };
    if (!command) {
        answer(host::Error{"a page command needs a \"cmd\" text and an \"args\" object"});
        return TRUE;
    }
    command->page_url = self.page_url();
    self.host_.dispatch_command(self.label_, std::move(*command), std::move(answer));
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri != nullptr ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self.host_.is_app_page(target)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Anywhere else is the default browser's: no page from elsewhere is ever shown here.
    webkit_policy_decision_ignore(decision);
    // Only what the user asked for: a page cannot send the browser anywhere by itself.
    if (webkit_navigation_action_is_user_gesture(action) && opens_outside(target)) {
        if (auto opened = self.host_.open_url(target); !opened) {
            self.host_.diagnostic("ambrel-desktop: could not open " + target + ": " + opened.error().message);
        }
    }
    return TRUE;
}

gboolean WebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    if (self.host_.is_app_page(self.page_url()) && page_may_have(request))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& self = *static_cast<WebWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED && self.drawn_size_ != self.view_size_) self.show_when_drawn(self.view_size_);
    if (event == WEBKIT_LOAD_FINISHED && self.host_.env("KS_DEBUG")) {
        self.host_.diagnostic("ambrel-desktop: page loaded " + self.page_url());
    }
}

}  // namespace ambrel::platform::linux_host
