// Text and times as Win32 gives them: UTF-16 names and paths, FILETIME stamps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ambrel::platform {

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD, so such a name never names its file again.
std::string utf8_of(std::wstring_view wide);

// UTF-8 text as UTF-16; nothing when it is not valid UTF-8.
std::optional<std::wstring> utf16_of(std::string_view utf8);

// A FILETIME (100 ns steps since 1601) as Unix milliseconds; 0 before 1970.
std::int64_t unix_ms_of_filetime(std::uint64_t filetime);

// The path in the form the wide Win32 calls take: made absolute and normalised as Win32 does, with the "\\?\"
// prefix that lifts the MAX_PATH limit (a path that already has a prefix, or names a device, is left as it is).
std::wstring long_path(const std::filesystem::path& path);

// A path the system gave with the "\\?\" prefix in its usual form: "C:\..." or "\\server\share\...".
std::filesystem::path without_long_path_prefix(std::wstring_view path);

}  // namespace ambrel::platform
