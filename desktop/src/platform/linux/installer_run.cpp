// Exclusive creation in a private folder, then posix_spawn.
#include "platform/linux/installer_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace ambrel::platform::linux_host {

namespace {

host::Error system_error(const std::string& what) { return host::Error{what + ": " + std::strerror(errno)}; }

}  // namespace

host::Result<std::filesystem::path> run_installer(const std::vector<std::uint8_t>& installer, const std::string& mode,
                                                  const std::filesystem::path& parent) {
    std::string folder = (parent / "ambrel-update-XXXXXX").string();
    if (!mkdtemp(folder.data())) return system_error("cannot make a folder for the installer");
    std::filesystem::path path = std::filesystem::path(folder) / "ambrel-setup";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return system_error("cannot create the installer file");
    std::size_t written = 0;
    while (written < installer.size()) {
        ssize_t n = write(fd, installer.data() + written, installer.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto error = system_error("cannot write the installer");
            close(fd);
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) return system_error("cannot write the installer");

    std::string program = path.string();
    std::string passive = "--passive";
    std::vector<char*> argv{program.data()};
    if (mode == "passive") argv.push_back(passive.data());
    argv.push_back(nullptr);
    pid_t pid;
    int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) return host::Error{"cannot start the installer: " + std::string(std::strerror(error))};
    return path;
}

}  // namespace ambrel::platform::linux_host
