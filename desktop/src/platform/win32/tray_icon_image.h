// The tray's image as the icon handle the notification area shows.
#pragma once

#include <windows.h>

#include <utility>

#include "host/tray.h"

namespace ambrel::platform::win32_host {

class UniqueIcon {
public:
    UniqueIcon() = default;
    explicit UniqueIcon(HICON icon) : icon_(icon) {}
    UniqueIcon(UniqueIcon&& other) noexcept : icon_(std::exchange(other.icon_, nullptr)) {}
    UniqueIcon& operator=(UniqueIcon&& other) noexcept {
        if (this != &other) {
            reset();
            icon_ = std::exchange(other.icon_, nullptr);
        }
        return *this;
    }
    UniqueIcon(const UniqueIcon&) = delete;
    UniqueIcon& operator=(const UniqueIcon&) = delete;
    ~UniqueIcon() { reset(); }

    HICON get() const { return icon_; }
    explicit operator bool() const { return icon_ != nullptr; }
    void reset() {
        if (icon_ != nullptr) DestroyIcon(icon_);
        icon_ = nullptr;
    }

private:
    HICON icon_ = nullptr;
};

// A 32-bit icon holding the image's pixels with their alpha (icons take straight alpha, as the image has it).
// None for an empty image, one whose pixel count does not match its size, or when the system refuses.
UniqueIcon icon_of(const host::TrayImage& image);

}  // namespace ambrel::platform::win32_host
