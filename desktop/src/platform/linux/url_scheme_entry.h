// App links on Linux: an XDG desktop entry that handles the scheme's links, made the default for them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace ambrel::platform::linux_host {

// "$XDG_DATA_HOME/applications/<app_id>-<scheme>.desktop", with "$HOME/.local/share" when XDG_DATA_HOME is
// unset, empty or relative; none without either.
std::optional<std::filesystem::path> url_scheme_entry_path(std::string_view app_id, std::string_view scheme);

// The entry's text: a hidden application that runs `command` (its arguments quoted by quote_argument) with
// the link, for the scheme's links; name and command escaped as the entry's string values.
std::string url_scheme_entry(std::string_view name, std::string_view command, std::string_view scheme);

// Writes the entry at `path` and makes it the default handler of "x-scheme-handler/<scheme>".
host::Status register_url_scheme_entry(const std::filesystem::path& path, std::string_view text,
                                       std::string_view scheme);

}  // namespace ambrel::platform::linux_host
