// The Run value through the registry's wide calls.
#include "platform/win32/run_key.h"

#include <windows.h>

#include <vector>

#include "platform/win32_text.h"

namespace ambrel::platform::win32_host {
namespace {

// Whether the UTF-16 units hold no unpaired surrogate.
bool is_valid_utf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        // A high surrogate must be followed by a low one, and the pair is stepped over together:
        // D83D DE00 passes, while D83D at the end of the text fails.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Closes the registry key at the end of its scope. out() is for filling an empty Key, as a handle
// already held would be overwritten without being closed.
class Key {
public:
    explicit Key(HKEY key = nullptr) : key_(key) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }

private:
    HKEY key_;
};

// The registry calls need a NUL-terminated string, which a view does not promise.
std::wstring key_path() { return std::wstring(kRunKey); }

}  // namespace

std::optional<std::string> read_run_value(std::wstring_view name) {
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring value_name(name);
    DWORD type = 0;
    DWORD bytes = 0;
    // Without a buffer this call yields only the type and the size in bytes.
    if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // One unit more than reported, so the buffer is never empty: 10 bytes give 6 units.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    // The value may change between the two calls, so the type is checked again; data that has
    // outgrown the buffer fails the call and counts as none.
    if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // The length comes from the byte count, since registry text need not end in a NUL.
    std::wstring_view text(data.data(), got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
    if (!is_valid_utf16(text)) return std::nullopt;
    return utf8_of(text);
}

host::Status write_run_value(std::wstring_view name, std::string_view command_line) {
    // Converted before the key is touched, so a refused command line leaves the registry as it
    // was.
    const auto text = utf16_of(command_line);
    if (!text) return host::Status::failed("the launch command is not valid UTF-8");
    Key key;
    const LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr);
    if (created != ERROR_SUCCESS)
        return host::Status::failed("cannot open the Run key (error " + std::to_string(created) + ")");
    // The data with its terminating NUL: 2 × (units + 1) bytes.
    const auto bytes = static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t));
    const LONG set = RegSetValueExW(key.get(), std::wstring(name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text->c_str()), bytes);
    if (set != ERROR_SUCCESS)
        return host::Status::failed("cannot write the Run value (error " + std::to_string(set) + ")");
    return {};
}

host::Status delete_run_value(std::wstring_view name) {
    {
        // The delete's own result is ignored: the read below decides, so a missing key or value
        // counts as success. The block closes the key before that read.
        Key key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, KEY_READ | KEY_WRITE, key.out()) == ERROR_SUCCESS) {
            RegDeleteValueW(key.get(), std::wstring(name).c_str());
        }
    }
    if (read_run_value(name)) return host::Status::failed("the Run value is still there");
    return {};
}

std::optional<std::string> executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        // A path cut short returns the full buffer size, so only a smaller length proves it whole.
        // A path of 260 units fills the first buffer of 260 and is asked for again with 520.
        if (length < path.size()) {
            path.resize(length);
            return utf8_of(path);
        }
        path.resize(path.size() * 2);  // cut short: ask again with more room
    }
}

}  // namespace ambrel::platform::win32_host
