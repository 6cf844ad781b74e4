// Positions, sizes, colours and monitors as the host reports and takes them.
#pragma once

#include <cstdint>
#include <string>

namespace ambrel::host {

// Physical pixels are the screen's own; logical pixels are physical pixels divided by a monitor's scale.
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalRect {
    LogicalPosition position;
    LogicalSize size;
    bool operator==(const LogicalRect&) const = default;
};

// A rectangle in physical pixels.
struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const PhysicalRect&) const = default;
};

// Straight (not premultiplied) alpha.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const Rgba&) const = default;
};

struct Monitor {
    std::string name;
    // The whole monitor.
    PhysicalRect bounds;
    // The part that panels and task bars leave free.
    PhysicalRect work_area;
    // Physical pixels per logical pixel.
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

}  // namespace ambrel::host
