// The tray on Linux: a GtkStatusIcon (an XEmbed tray icon) with a GtkMenu.
#include "platform/linux/status_tray.h"

#include "platform/linux/gtk_host.h"

// GtkStatusIcon is deprecated, but it is the one tray API of GTK3 that reports a left click.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace ambrel::platform::linux_host {

namespace {

// On the UI thread at once; from another thread handed over, waiting for the outcome.
host::Status run_on_ui(GtkHost& host, std::function<host::Status()> change) {
    auto done =
        host.ask_ui<host::Status>([change = std::move(change)]() -> std::optional<host::Status> { return change(); });
    return done ? *done : host::Status::failed("the event loop did not answer");
}

}  // namespace

StatusMenuItem::StatusMenuItem(GtkHost& host, const host::MenuItemSpec& params)
    : host_(host),
      id_(params.id),
      check_(params.checked.has_value()),
      widget_(check_ ? gtk_check_menu_item_new_with_label(params.text.c_str())
                     : gtk_menu_item_new_with_label(params.text.c_str())) {
    g_object_ref_sink(widget_);
    if (check_) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_), *params.checked);
    gtk_widget_set_sensitive(widget_, params.enabled);
    gtk_widget_show(widget_);
    g_signal_connect(widget_, "activate", G_CALLBACK(on_activate), this);
}

StatusMenuItem::~StatusMenuItem() {
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_unref(widget_);
}

void StatusMenuItem::on_activate(GtkMenuItem*, gpointer data) {
    auto& self = *static_cast<StatusMenuItem*>(data);
    if (!self.setting_ && self.chosen_) self.chosen_(self.id_);
}

host::Status StatusMenuItem::set_text(std::string_view text) {
    return run_on_ui(host_, [this, text = std::string(text)] {
        gtk_menu_item_set_label(GTK_MENU_ITEM(widget_), text.c_str());
        return host::Status();
    });
}

host::Status StatusMenuItem::set_checked(bool checked) {
    if (!check_) return host::Status::failed("\"" + id_ + "\" is not a check item");
    return run_on_ui(host_, [this, checked] {
        setting_ = true;  // setting the mark "activates" the item: that is no choice of the user
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_), checked);
        setting_ = false;
        return host::Status();
    });
}

StatusMenu::StatusMenu() : menu_(gtk_menu_new()) { g_object_ref_sink(menu_); }

StatusMenu::~StatusMenu() {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
}

host::Status StatusMenu::append(const std::shared_ptr<host::MenuItem>& item) {
    auto ours = std::dynamic_pointer_cast<StatusMenuItem>(item);
    if (!ours) return host::Status::failed("the item was not made by this host");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), ours->widget());
    items_.push_back(std::move(ours));
    return {};
}

StatusTray::StatusTray(GtkHost& host, host::TrayIconSpec params)
    : host_(host), spec_(std::move(params)), icon_(gtk_status_icon_new()) {
    show_image(spec_.icon);
    gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
    gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
    if (auto menu = std::dynamic_pointer_cast<StatusMenu>(spec_.menu)) {
        for (const auto& item : menu->items()) {
            item->on_chosen([this](const std::string& id) {
                if (spec_.on_menu_event) spec_.on_menu_event(host::MenuEvent{id});
            });
        }
    }
    g_signal_connect(icon_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
    gtk_status_icon_set_visible(icon_, TRUE);
}

StatusTray::~StatusTray() {
    g_signal_handlers_disconnect_by_data(icon_, this);
    g_object_unref(icon_);
}

host::Status StatusTray::on_ui(std::function<host::Status()> change) { return run_on_ui(host_, std::move(change)); }

void StatusTray::show_image(const std::optional<host::TrayImage>& image) {
    if (!image || image->width == 0 || image->height == 0 ||
        image->rgba.size() != std::size_t(image->width) * image->height * 4) {
        gtk_status_icon_set_from_pixbuf(icon_, nullptr);
        return;
    }
    GBytes* bytes = g_bytes_new(image->rgba.data(), image->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image->width),
                                                  int(image->height), int(image->width) * 4);
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

host::Status StatusTray::set_icon(const std::optional<host::TrayImage>& image) {
    return on_ui([this, image] {
        show_image(image);
        return host::Status();
    });
}

host::Status StatusTray::set_tooltip(std::string_view tooltip) {
    return on_ui([this, tooltip = std::string(tooltip)] {
        gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
        return host::Status();
    });
}

void StatusTray::pop_up_menu(guint button, guint32 time) {
    auto menu = std::dynamic_pointer_cast<StatusMenu>(spec_.menu);
    if (!menu) return;
    gtk_menu_popup(GTK_MENU(menu->widget()), nullptr, nullptr, gtk_status_icon_position_menu, icon_, button, time);
}

void StatusTray::on_activate(GtkStatusIcon*, gpointer data) {
    auto& self = *static_cast<StatusTray*>(data);
    if (self.spec_.on_icon_event) {
        self.spec_.on_icon_event(host::TrayIconEvent{
            host::TrayIconEvent::Kind::click, host::TrayIconEvent::Button::left, host::TrayIconEvent::ButtonState::up});
    }
    if (self.spec_.menu_on_left_click) self.pop_up_menu(1, gtk_get_current_event_time());
}

void StatusTray::on_popup(GtkStatusIcon*, guint button, guint time, gpointer data) {
    static_cast<StatusTray*>(data)->pop_up_menu(button, time);
}

}  // namespace ambrel::platform::linux_host
