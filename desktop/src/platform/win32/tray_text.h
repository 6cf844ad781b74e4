// The texts of the tray as the shell takes them: the tooltip within the notification area's limit, and menu
// labels shown as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel::platform::win32_host {

// The room of NOTIFYICONDATAW's tooltip, in UTF-16 units with the terminating NUL.
inline constexpr std::size_t kTooltipUnits = 128;

// The tooltip as UTF-16 that fits `kTooltipUnits` with its NUL: a longer one is cut, never inside a surrogate
// pair, and ends with "…". Bytes that are not UTF-8 show as U+FFFD.
std::wstring tooltip_of(std::string_view utf8);

// A menu item's label: "&" doubled, since a single one would mark the next letter as the item's access key and
// vanish. Bytes that are not UTF-8 show as U+FFFD.
std::wstring menu_label_of(std::string_view utf8);

}  // namespace ambrel::platform::win32_host
