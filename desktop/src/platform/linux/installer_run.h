// Running a downloaded installer: written into a new folder private to the user and started without a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/result.h"

namespace ambrel::platform::linux_host {

// Makes a new folder (mode 0700) under `parent`, writes the installer there with exclusive creation
// (mode 0700), and starts it directly, with "--passive" when `mode` is "passive". Returns the installer's
// path once it has started; does not wait for it. Any thread; blocks on the disk.
host::Result<std::filesystem::path> run_installer(const std::vector<std::uint8_t>& installer, const std::string& mode,
                                                  const std::filesystem::path& parent);

}  // namespace ambrel::platform::linux_host
