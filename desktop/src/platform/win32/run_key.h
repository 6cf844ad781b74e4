// Launch at login on Windows: a value in the per-user Run key of the registry holding the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace ambrel::platform::win32_host {

// The per-user Run key, under HKEY_CURRENT_USER.
inline constexpr std::wstring_view kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The command line of the Run value `name`, as UTF-8; none when the key or value is missing, the value is not
// REG_SZ or REG_EXPAND_SZ, or its text (trailing NULs dropped) is not valid UTF-16: such a value counts as off.
// Opens the key for reading only, never creating it. Blocks on the registry.
std::optional<std::string> read_run_value(std::wstring_view name);

// Writes `command_line` (UTF-8) as the REG_SZ value `name`, replacing a value of any type, creating the key when
// missing. Blocks on the registry.
host::Status write_run_value(std::wstring_view name, std::string_view command_line);

// Deletes the value `name`; success when it is gone afterwards, also when there was none.
host::Status delete_run_value(std::wstring_view name);

// The running executable's full path as GetModuleFileNameW gives it, as UTF-8 (what is not valid UTF-16 becomes
// U+FFFD); none when it cannot be asked.
std::optional<std::string> executable_path();

}  // namespace ambrel::platform::win32_host
