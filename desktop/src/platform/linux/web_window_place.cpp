// The program's window on Linux: its size, place and input region, and where the web view lies in it.
#include <algorithm>
#include <cmath>

#include "platform/linux/web_window.h"

namespace ambrel::platform::linux_host {

// The system's window's inner size as the toolkit knows it.
host::LogicalSize WebWindow::toolkit_size() const {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {double(width), double(height)};
}

WindowLayout WebWindow::layout() const { return lay_out(size_ ? *size_ : toolkit_size(), position_, extent_); }

void WebWindow::apply_size_hints() {
    GdkGeometry hints{};
    int mask = GDK_HINT_USER_POS | GDK_HINT_USER_SIZE;
    if (!resizable_ && size_) {
        const auto [width, height] = layout().window_size;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        mask |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else if (min_size_) {
        hints.min_width = min_size_->first;
        hints.min_height = min_size_->second;
        mask |= GDK_HINT_MIN_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GdkWindowHints(mask));
}

void WebWindow::apply_place() {
    apply_size_hints();
    const WindowLayout place = layout();
    if (size_) gtk_window_resize(GTK_WINDOW(window_), place.window_size.first, place.window_size.second);
    if (place.window_position) {
        gtk_window_move(GTK_WINDOW(window_), place.window_position->first, place.window_position->second);
    }
    place_view(place);
}

// The web view takes its place through margins around it: the window gives its child all of its room, and the
// margins leave the view its own size whatever size the view itself would take.
void WebWindow::place_view(const WindowLayout& place) {
    GtkWidget* view = GTK_WIDGET(view_);
    const auto [left, top] = place.view_position;
    gtk_widget_set_margin_start(view, left);
    gtk_widget_set_margin_top(view, top);
    gtk_widget_set_margin_end(view, place.window_size.first - left - place.view_size.first);
    gtk_widget_set_margin_bottom(view, place.window_size.second - top - place.view_size.second);
    apply_input_shape(place);
}

// The X input shape of the toplevel, the asked region moved to where the web view lies; in a window of a fixed
// extent, the web view's box when no region was asked. The toolkit keeps it and sets it again whenever the window
// is realized.
void WebWindow::apply_input_shape(const WindowLayout& place) {
    std::optional<host::LogicalRect> region = input_region_;
    if (!region && extent_)
        region = host::LogicalRect{{0, 0}, {double(place.view_size.first), double(place.view_size.second)}};
    if (!region) {
        gtk_widget_input_shape_combine_region(window_, nullptr);
        return;
    }
    // Whole pixels that cover the region, so that its edges still take the pointer.
    const auto [x, y] = place.view_position;
    const int left = x + int(std::floor(region->position.x));
    const int top = y + int(std::floor(region->position.y));
    const int right = x + int(std::ceil(region->position.x + region->size.width));
    const int bottom = y + int(std::ceil(region->position.y + region->size.height));
    const cairo_rectangle_int_t box{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    cairo_region_t* shape = cairo_region_create_rectangle(&box);
    gtk_widget_input_shape_combine_region(window_, shape);
    cairo_region_destroy(shape);
}

host::Status WebWindow::set_resizable(bool on) {
    return change([on](WebWindow& self) {
        self.resizable_ = on;
        if (!self.size_) self.size_ = self.toolkit_size();
        self.apply_size_hints();
        return host::Status();
    });
}

host::Status WebWindow::set_min_size(host::LogicalSize size) {
    return change([size](WebWindow& self) {
        self.min_size_ = std::pair(int(std::lround(size.width)), int(std::lround(size.height)));
        self.apply_size_hints();
        return host::Status();
    });
}

host::Status WebWindow::set_size(host::PhysicalSize size) {
    return change([size](WebWindow& self) {
        const double scale = self.scale();
        return self.set_size(host::LogicalSize{size.width / scale, size.height / scale});
    });
}

host::Status WebWindow::set_size(host::LogicalSize size) {
    return change([size](WebWindow& self) {
        if (size.width < 1 || size.height < 1) return host::Status::failed("a window size must be positive");
        self.size_ = size;
        self.apply_size_hints();
        const WindowLayout place = self.layout();
        gtk_window_resize(GTK_WINDOW(self.window_), place.window_size.first, place.window_size.second);
        self.place_view(place);
        return host::Status();
    });
}

host::Status WebWindow::set_position(host::PhysicalPosition position) {
    return change([position](WebWindow& self) {
        const double scale = self.scale();
        return self.set_position(host::LogicalPosition{position.x / scale, position.y / scale});
    });
}

host::Status WebWindow::set_position(host::LogicalPosition position) {
    return change([position](WebWindow& self) {
        self.position_ = position;
        const WindowLayout place = self.layout();
        gtk_window_move(GTK_WINDOW(self.window_), place.window_position->first, place.window_position->second);
        self.place_view(place);
        return host::Status();
    });
}

host::Status WebWindow::set_input_region(std::optional<host::LogicalRect> region) {
    return change([region](WebWindow& self) {
        self.input_region_ = region;
        self.apply_input_shape(self.layout());
        return host::Status();
    });
}

host::Status WebWindow::set_fixed_extent(std::optional<host::LogicalSize> extent) {
    return change([extent](WebWindow& self) {
        // Without a compositor nothing of the window is see-through, so the room around the web view would show
        // black; nor is there a compositor to draw the frame a window manager shows while it resizes a window.
        self.extent_ = gdk_screen_is_composited(gtk_widget_get_screen(self.window_)) ? extent : std::nullopt;
        self.apply_place();
        return host::Status();
    });
}

}  // namespace ambrel::platform::linux_host
