// Launch at login on Linux: an XDG autostart desktop entry holding the command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace ambrel::platform::linux_host {

// "$XDG_CONFIG_HOME/autostart/<id>.desktop", with "$HOME/.config" when XDG_CONFIG_HOME is unset, empty or
// relative; none without either.
std::optional<std::filesystem::path> autostart_entry_path(std::string_view app_id);

// The entry's command line (its Exec value, unescaped); none when the file is missing or unreadable, has no
// Exec, or the desktop marks it hidden ("Hidden=true") or disabled ("X-GNOME-Autostart-enabled=false"):
// such an entry counts as off.
std::optional<std::string> read_autostart_entry(const std::filesystem::path& path);

// Writes the entry whole (a new file renamed over the old one), with `command_line` as its Exec value,
// creating the folder when missing.
host::Status write_autostart_entry(const std::filesystem::path& path, std::string_view command_line);

// Removes the entry; success also when there was none.
host::Status remove_autostart_entry(const std::filesystem::path& path);

}  // namespace ambrel::platform::linux_host
