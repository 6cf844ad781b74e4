// Reading and writing the autostart entry by the Desktop Entry rules for string values.
#include "platform/linux/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/linux/desktop_entry.h"

namespace ambrel::platform::linux_host {

namespace {

// Keeps the launch-at-login entry as a small desktop file in the user's autostart folder.
// autostart_entry_path picks the place, and the other functions read, replace or delete the file
// there. The command line passes through escape_entry_string on writing and unescape_entry_string
// on reading, so it comes back as it was given. The functions share no state beyond the file
// itself.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

host::Error system_error(const std::string& what) { return host::Error{what + ": " + std::strerror(errno)}; }

}  // namespace

std::optional<std::filesystem::path> autostart_entry_path(std::string_view app_id) {
    std::filesystem::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return config / "autostart" / (std::string(app_id) + ".desktop");
}

std::optional<std::string> read_autostart_entry(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bool in_entry = false;
    std::optional<std::string> exec;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = trim(rest.substr(0, end));
        // Steps past the line and its newline. For "A=1\nB=2" the first end is 3, so 4 characters
        // go and "B=2" is left; the last line has no newline and empties the rest.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Keys count in this group alone, so an Exec in a later group, such as a desktop
            // action, does not replace the entry's own.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        // Splits at the first equals sign, so "Exec=/opt/app --mode=quiet" keeps "--mode=quiet"
        // within its value.
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        auto key = trim(line.substr(0, eq));
        auto value = trim(line.substr(eq + 1));
        if (key == "Hidden" && value == "true") return std::nullopt;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return std::nullopt;
        // A malformed escape leaves no command here, and the entry then counts as off unless a
        // later Exec line is well formed.
        if (key == "Exec") exec = unescape_entry_string(value);
    }
    if (!exec || exec->empty()) return std::nullopt;
    return exec;
}

host::Status write_autostart_entry(const std::filesystem::path& path, std::string_view command_line) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return host::Status::failed("cannot make " + path.parent_path().string() + ": " + error.message());
    // Escaping keeps a newline in the command line from ending the Exec line and starting another
    // key.
    const std::string content =
        "[Desktop Entry]\nType=Application\nName=Ambrel\nExec=" + escape_entry_string(command_line) +
        "\nX-GNOME-Autostart-enabled=true\n";
    // The temporary file lies in the same folder, so the rename stays on one file system and
    // replaces the old entry in one step. mkstemp fills in the six X characters in place.
    std::string temporary = path.string() + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return system_error("cannot write the autostart entry");
    bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // The call comes before "&& written" so that it runs even after a failed write; the same order
    // below makes sure the descriptor is closed.
    written = fsync(fd) == 0 && written;
    written = close(fd) == 0 && written;
    // mkstemp creates the file readable by its owner alone, so the usual mode of a desktop entry
    // is set before the rename makes it visible.
    if (!written || fchmodat(AT_FDCWD, temporary.c_str(), 0644, 0) != 0 ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Built before unlink, which may overwrite errno.
        auto failure = system_error("cannot write the autostart entry");
        unlink(temporary.c_str());
        return failure;
    }
    return {};
}

host::Status remove_autostart_entry(const std::filesystem::path& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return system_error("cannot remove the autostart entry");
    return {};
}

}  // namespace ambrel::platform::linux_host
