// Tooltip and menu texts in the UTF-16 forms the shell's calls take.
#include "platform/win32/tray_text.h"

#include <windows.h>

#include <climits>

namespace ambrel::platform::win32_host {
namespace {

// Without MB_ERR_INVALID_CHARS the conversion writes U+FFFD for each ill-formed sequence.
std::wstring lenient_utf16(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::wstring tooltip_of(std::string_view utf8) {
    std::wstring tooltip = lenient_utf16(utf8);
    constexpr std::size_t kRoom = kTooltipUnits - 1;
    if (tooltip.size() <= kRoom) return tooltip;
    std::size_t keep = kRoom - 1;  // one unit for the ellipsis
    if (is_high_surrogate(tooltip[keep - 1])) --keep;
    tooltip.resize(keep);
    tooltip += L'\u2026';
    return tooltip;
}

std::wstring menu_label_of(std::string_view utf8) {
    std::wstring label;
    for (const wchar_t unit : lenient_utf16(utf8)) {
        if (unit == L'&') label += L'&';
        label += unit;
    }
    return label;
}

}  // namespace ambrel::platform::win32_host
