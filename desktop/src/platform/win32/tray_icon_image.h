// The tray's image as the icon handle the notification area shows.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "host/tray.h"

namespace ambrel::platform::win32_host {

struct IconRelease {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconRelease>;

// A 32-bit icon holding the image's pixels with their alpha (icons take straight alpha, as the image has it).
// None for an empty image, one whose pixel count does not match its size, or when the system refuses.
UniqueIcon icon_of(const host::TrayImage& image);

}  // namespace ambrel::platform::win32_host
