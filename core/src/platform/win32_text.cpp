// Conversions between Win32's UTF-16 and FILETIME and the tracker's UTF-8 and Unix milliseconds.
#include "platform/win32_text.h"

#include <windows.h>

#include <climits>

namespace ambrel::platform {

std::string utf8_of(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
    return text;
}

std::optional<std::wstring> utf16_of(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    if (utf8.size() > INT_MAX) return std::nullopt;
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), units);
    return wide;
}

std::int64_t unix_ms_of_filetime(std::uint64_t filetime) {
    constexpr std::uint64_t kUnixEpoch = 116'444'736'000'000'000ULL;  // 1970-01-01 in 100 ns steps since 1601
    if (filetime <= kUnixEpoch) return 0;
    return static_cast<std::int64_t>((filetime - kUnixEpoch) / 10'000);
}

std::wstring long_path(const std::filesystem::path& path) {
    // GetFullPathNameW resolves "." and ".." and turns "/" into "\\" as every Win32 call would, which the prefix
    // would stop; it also turns a device name such as "NUL" into "\\.\NUL".
    const std::wstring& given = path.native();
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return given;
        const bool fits = length < full.size();
        full.resize(length);
        if (fits) break;
    }
    if (full.starts_with(L"\\\\")) return full;  // already prefixed, a device, or a share
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

std::filesystem::path without_long_path_prefix(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + std::wstring(path.substr(8));
    if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':') return std::wstring(path.substr(4));
    return std::wstring(path);
}

}  // namespace ambrel::platform
