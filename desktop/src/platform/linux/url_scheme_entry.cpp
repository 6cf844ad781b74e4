// App links on Linux: an XDG desktop entry that handles the scheme's links, made the default for them.
#include "platform/linux/url_scheme_entry.h"

#include <gio/gdesktopappinfo.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/linux/desktop_entry.h"

namespace ambrel::platform::linux_host {

// Makes a link scheme open the program: one function works out where the desktop entry goes, one
// composes its text, and one writes the file and registers it through GIO. They share no state,
// and the last takes path and text as given, so its scheme must be the one the text's MimeType
// line names.
std::optional<std::filesystem::path> url_scheme_entry_path(std::string_view app_id, std::string_view scheme) {
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    // For example, app id "demo" and scheme "demolink" give "demo-demolink.desktop", so each
    // scheme of an app has its own file.
    return base / "applications" / (std::string(app_id) + "-" + std::string(scheme) + ".desktop");
}

std::string url_scheme_entry(std::string_view name, std::string_view command, std::string_view scheme) {
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text += escape_entry_string(name);
    text += "\nExec=";
    text += escape_entry_string(command);
    // The launcher replaces %u with the link. It is added outside the escaped command, as a
    // separate argument.
    text += " %u\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/";
    text += scheme;
    text += ";\n";
    return text;
}

host::Status register_url_scheme_entry(const std::filesystem::path& path, std::string_view text,
                                       std::string_view scheme) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return host::Status::failed("cannot create " + path.parent_path().string() + ": " + error.message());
    // Written beside the target so that the rename stays on one filesystem and replaces an older
    // entry in one step; a failed write leaves that entry as it was.
    auto temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // A stream's failure sticks, so this one check also catches a failed open or write. The
        // scope then closes the file before the rename.
        if (!out.flush()) return host::Status::failed("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path, error);
    if (error) return host::Status::failed("cannot write " + path.string() + ": " + error.message());

    // Read from the file itself: the desktop-entry cache may not know the new entry yet.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (info == nullptr) return host::Status::failed("the entry " + path.string() + " does not read");
    GError* failure = nullptr;
    const std::string type = "x-scheme-handler/" + std::string(scheme);
    const bool made_default = g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &failure);
    g_object_unref(info);
    if (!made_default) {
        // The message is copied into the status before the GError that owns it is freed.
        host::Status status = host::Status::failed("cannot make the entry the handler of " + type + ": " +
                                                   (failure != nullptr ? failure->message : "unknown error"));
        g_clear_error(&failure);
        return status;
    }
    return {};
}

}  // namespace ambrel::platform::linux_host
