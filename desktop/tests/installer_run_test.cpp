// Running a downloaded installer: a new private folder each time, started directly with its mode's argument.
#include "platform/linux/installer_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app_context.h"
#include "platform/linux/update_service.h"
#include "web_files.h"

namespace ambrel::platform::linux_host {
namespace {

namespace fs = std::filesystem;

// Waits up to 200 times 10 ms, two seconds in all, for the started program to write its file. If
// it never appears the stream does not open and the result is empty, which the caller's comparison
// then reports.
std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunInstaller, WritesIntoANewPrivateFolderAndStartsItWithoutAShell) {
    // mkdtemp writes the chosen name over the X characters, so it needs a buffer it may change and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / "ambrel-installer-XXXXXX").string();
    const fs::path parent = mkdtemp(pattern.data());
    const fs::path out = parent / "ran";
    // A shell would expand "$0" in an argument; the installer gets its arguments as they are.
    const std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out.string() + ".tmp'; mv '" + out.string() +
                               ".tmp' '" + out.string() + "'\n";
    // The script writes to a .tmp name and then renames it, so once the awaited file exists it is
    // complete.
    const std::vector<std::uint8_t> installer(script.begin(), script.end());

    // The result is the path of the written installer. The mode "passive" reaches it as the single
    // argument --passive.
    auto first = run_installer(installer, "passive", parent);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(wait_for_file(out), "--passive|");
    // Masking with perms::all leaves only the read, write and execute bits to compare. Both the
    // folder and the file must be open to their owner alone.
    EXPECT_EQ(fs::status(first->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_all);

    // Otherwise the second wait would end at once with the first run's output.
    fs::remove(out);
    auto second = run_installer(installer, "basicUi", parent);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_NE(first->parent_path(), second->parent_path());
    EXPECT_EQ(wait_for_file(out), "|");  // no argument: printf writes the separator once
    fs::remove_all(parent);
}

// The parent folder is not created on demand: its absence is reported as an error result.
TEST(RunInstaller, FailsWhenTheParentIsMissing) {
    EXPECT_FALSE(run_installer({'x'}, "passive", "/nonexistent/ambrel"));
}

TEST(UpdateService, ExistsOnlyWithTheUpdaterEntry) {
    // Empty build settings give a context without an updater entry, and the service is then null.
    // The same web files with filled settings give one.
    EXPECT_FALSE(make_update_service(manifest::app_context(manifest::web_files(), {})));
    const manifest::BuildSettings settings{
        "https://ambrel.test",
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNEY5RkYxMEEwNEE5NjQ1MgpSV1JTWktrRUN2R2ZUNXMrbWxoQThZbjRj"
        "M1NjMGhhOWd1Q2orRkZCME5xS1M1R0lmL3hzakFuZAo="};
    EXPECT_TRUE(make_update_service(manifest::app_context(manifest::web_files(), settings)));
}

}  // namespace
}  // namespace ambrel::platform::linux_host
