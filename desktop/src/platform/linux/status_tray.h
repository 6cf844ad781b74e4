// The tray on Linux: a GtkStatusIcon (an XEmbed tray icon) with a GtkMenu.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/tray.h"

namespace ambrel::platform::linux_host {

class GtkHost;

class StatusMenuItem final : public host::MenuItem, public std::enable_shared_from_this<StatusMenuItem> {
public:
    StatusMenuItem(GtkHost& host, const host::MenuItemSpec& params);
    ~StatusMenuItem() override;
    const std::string& id() const override { return id_; }
    host::Status set_text(std::string_view text) override;
    host::Status set_checked(bool checked) override;

    GtkWidget* widget() const { return widget_; }
    // Called on the UI thread with the item's id when the user picks it.
    void on_chosen(std::function<void(const std::string&)> chosen) { chosen_ = std::move(chosen); }

private:
    static void on_activate(GtkMenuItem*, gpointer self);

    GtkHost& host_;
    const std::string id_;
    const bool check_;
    GtkWidget* widget_;
    bool setting_ = false;  // a check mark set by the program, not a choice of the user
    std::function<void(const std::string&)> chosen_;
};

class StatusMenu final : public host::Menu {
public:
    StatusMenu();
    ~StatusMenu() override;
    host::Status append(const std::shared_ptr<host::MenuItem>& item) override;

    GtkWidget* widget() const { return menu_; }
    const std::vector<std::shared_ptr<StatusMenuItem>>& items() const { return items_; }

private:
    GtkWidget* menu_;
    std::vector<std::shared_ptr<StatusMenuItem>> items_;
};

class StatusTray final : public host::TrayIcon {
public:
    // UI thread.
    StatusTray(GtkHost& host, host::TrayIconSpec params);
    ~StatusTray() override;
    const std::string& id() const override { return spec_.id; }
    host::Status set_icon(const std::optional<host::TrayImage>& image) override;
    host::Status set_tooltip(std::string_view tooltip) override;

private:
    host::Status on_ui(std::function<host::Status()> change);
    void show_image(const std::optional<host::TrayImage>& image);
    void pop_up_menu(guint button, guint32 time);
    static void on_activate(GtkStatusIcon*, gpointer self);
    static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);

    GtkHost& host_;
    host::TrayIconSpec spec_;
    GtkStatusIcon* icon_;
};

}  // namespace ambrel::platform::linux_host
