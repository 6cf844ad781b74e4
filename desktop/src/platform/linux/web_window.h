// The program's window on Linux: a GtkWindow holding a WebKitWebView that shows the app's page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/host_base.h"
#include "platform/linux/page_reload.h"
#include "platform/linux/window_layout.h"

namespace ambrel::platform::linux_host {

class GtkHost;

class WebWindow final : public host::HostWindow, public std::enable_shared_from_this<WebWindow> {
public:
    // UI thread. Builds the window and its web view and starts loading `params.url`, or the embedded page.
    static host::Result<std::shared_ptr<WebWindow>> create(GtkHost& host, const host::WindowSpec& params);
    ~WebWindow() override;

    const std::string& label() const override { return label_; }

    host::Status show() override;
    host::Status hide() override;
    host::Status set_focus() override;
    host::Status maximize() override;
    host::Status unminimize() override;
    host::Status set_decorations(bool on) override;
    host::Status set_shadow(bool on) override;
    host::Status set_always_on_top(bool on) override;
    host::Status set_resizable(bool on) override;
    host::Status set_skip_taskbar(bool on) override;
    host::Status set_min_size(host::LogicalSize size) override;
    host::Status set_background_color(host::Rgba colour) override;
    host::Status set_webview_background_color(host::Rgba colour) override;
    host::Status set_size(host::PhysicalSize size) override;
    host::Status set_size(host::LogicalSize size) override;
    host::Status set_position(host::PhysicalPosition position) override;
    host::Status set_position(host::LogicalPosition position) override;
    host::Status set_input_region(std::optional<host::LogicalRect> region) override;
    host::Status set_fixed_extent(std::optional<host::LogicalSize> extent) override;
    host::Status request_attention(host::AttentionKind kind) override;

    std::optional<bool> is_minimized() override;
    std::optional<bool> is_maximized() override;
    std::optional<host::PhysicalPosition> outer_position() override;
    std::optional<host::PhysicalSize> inner_size() override;

    // UI thread. The page's current address; empty before the first load.
    std::string page_url() const override;
    // UI thread. Calls the page's event delivery with the event's name and its payload's JSON text.
    void deliver_event(const std::string& event, const std::string& payload_json) override;
    // UI thread. The X window of the toplevel; 0 before it is realized.
    unsigned long xid() const;

private:
    WebWindow(GtkHost& host, std::string label) : host_(host), label_(std::move(label)) {}
    host::Status build(const host::WindowSpec& params);
    // On the UI thread at once; from another thread posted, with success for the caller.
    host::Status change(std::function<host::Status(WebWindow&)> apply);
    template <class T>
    std::optional<T> query(std::function<std::optional<T>(WebWindow&)> ask);

    double scale() const;
    void when_drawn_at(std::pair<int, int> size,
                       std::function<void(WebWindow&, std::optional<std::pair<int, int>>)> then);
    void show_when_drawn(std::pair<int, int> size);
    bool fills_view(cairo_surface_t* frame) const;
    bool drawn_since_reload(cairo_surface_t* frame);
    void keep(cairo_surface_t* picture);
    void reveal();
    void apply_x_background();
    host::LogicalSize toolkit_size() const;
    WindowLayout layout() const;
    void apply_size_hints();
    void apply_place();
    void place_view(const WindowLayout& place);
    void apply_input_shape(const WindowLayout& place);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void on_view_allocated(GtkWidget* view, GdkRectangle* box, gpointer self);
    static gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

    GtkHost& host_;
    const std::string label_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    // The address the window was made to show, loaded again after its web process ended: a reload does nothing for a
    // page that ended before it first loaded (the view's address is then blank), and the page may have moved its own
    // address to one of its routes.
    std::string start_url_;

    // What the window was last asked for, in the toolkit's (logical) pixels; re-applied after a show so that
    // the window manager neither clamps nor re-places it. The size, place and input region are the web view's,
    // which lies inside a larger window while the window has a fixed extent.
    bool resizable_ = false;
    bool decorated_ = true;
    std::optional<host::LogicalSize> size_;
    std::optional<host::LogicalPosition> position_;
    std::optional<host::LogicalSize> extent_;
    std::optional<host::LogicalRect> input_region_;
    std::optional<std::pair<int, int>> min_size_;
    host::Rgba background_{0, 0, 0, 0};
    GdkWindowState state_ = GdkWindowState(0);
    std::optional<std::pair<int, int>> last_position_;
    std::optional<std::pair<int, int>> last_size_;
    bool attention_until_focus_ = false;
    // The web view's size and its place in the window, the largest size it has had (as large as any frame WebKit
    // may still hold), the last size its page has drawn at (none: 0 by 0), the last picture the view showed at that
    // size (or none) and the view's place then, and whether the window waits, transparent, for its page to draw
    // before it shows.
    std::pair<int, int> view_size_{0, 0};
    std::pair<int, int> view_position_{0, 0};
    std::pair<int, int> frame_extent_{0, 0};
    std::pair<int, int> drawn_size_{0, 0};
    cairo_surface_t* kept_ = nullptr;
    std::pair<int, int> kept_position_{0, 0};
    bool revealing_ = false;
    // Whether the web view's ground is opaque, so that every frame of the view's size covers it whole.
    bool view_opaque_ = false;
    // When the page is loaded again after its web process ended, and whether it is being loaded again and has drawn
    // nothing yet.
    ReloadBackoff reload_backoff_;
    bool reloading_ = false;
};

}  // namespace ambrel::platform::linux_host
