// The XDG autostart entry in a real temporary folder: round trips, the desktop's off switches, the path.
#include "platform/linux/autostart_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "wiring/launch_at_login.h"

namespace ambrel::platform::linux_host {
namespace {

namespace fs = std::filesystem;

// Works on real files below a fresh temporary folder that is removed after each test of the
// fixture. Entries are either written with write_autostart_entry and read back, or laid down raw
// to show how the reader treats text from other hands. The autostart folder does not exist at
// first, so the writer has to create it. The path test needs no files and changes the process
// environment instead.
class AutostartEntryTest : public ::testing::Test {
protected:
    AutostartEntryTest() {
        std::string pattern = (fs::temp_directory_path() / "ambrel-autostart-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        entry = dir / "autostart" / "ai.kestrune.desktop.desktop";
    }
    ~AutostartEntryTest() override { fs::remove_all(dir); }
    // Bypasses the writer, so a test can lay down text that write_autostart_entry would not
    // produce.
    void write_raw(const std::string& text) {
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << text;
    }

    fs::path dir;
    fs::path entry;
};

TEST_F(AutostartEntryTest, CommandLinesComeBackAsWritten) {
    // Each path holds characters with a meaning in an Exec line: spaces, quotes, "$", backticks,
    // backslashes, "%" and a tab. The line must come back exactly, since a launch command that
    // changed on the way would no longer match.
    const char* paths[] = {"/usr/bin/ambrel", "/opt/My Apps/ambrel", "/a\"b/$x/`y`/c\\d", "/100%/a", "/tab\there"};
    for (const char* path : paths) {
        const std::string line = quote_argument(path) + " --autostart";
        ASSERT_TRUE(write_autostart_entry(entry, line)) << path;
        EXPECT_EQ(read_autostart_entry(entry), line) << path;
    }
    // The file still holds the entry of the last path in the loop.
    std::ifstream in(entry);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "[Desktop Entry]");
    // The mask keeps the permission bits, which must come to 0644: the owner may write, the others
    // may read.
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(AutostartEntryTest, AnEntryTheDesktopTurnedOffCountsAsOff) {
    // Two entries are switched off by a key, one by Hidden and one by X-GNOME-Autostart-enabled;
    // the rest yield no usable Exec line.
    const char* entries[] = {
        "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/ambrel\" --autostart\nHidden=true\n",
        "[Desktop Entry]\nExec=/usr/bin/ambrel --autostart\nX-GNOME-Autostart-enabled=false\n",
        "[Desktop Entry]\nType=Application\nName=Ambrel\n",  // no Exec
        "[Other]\nExec=/usr/bin/ambrel\n",                   // not in the entry's group
        "[Desktop Entry]\nExec=/usr/bin/\\qambrel\n",        // an escape that does not exist
        "",
    };
    for (const char* text : entries) {
        write_raw(text);
        EXPECT_FALSE(read_autostart_entry(entry)) << text;
    }
    // A leading comment, blanks around "=" and a trailing blank are tolerated, and the file's \s
    // stands for a space. Hidden=false leaves the entry on.
    write_raw("# made by hand\n[Desktop Entry]\nExec = /usr/bin/ambrel\\s--autostart \nHidden=false\n");
    EXPECT_EQ(read_autostart_entry(entry), "/usr/bin/ambrel --autostart");
}

TEST_F(AutostartEntryTest, RemovingSucceedsAlsoWhenThereIsNone) {
    // Neither the file nor its folder exists yet; removing still reports success because the
    // wanted state is already reached.
    EXPECT_TRUE(remove_autostart_entry(entry));
    ASSERT_TRUE(write_autostart_entry(entry, "x"));
    EXPECT_TRUE(remove_autostart_entry(entry));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(read_autostart_entry(entry));
}

TEST(AutostartEntryPath, FollowsXdgConfigHomeThenHome) {
    const char* old_xdg = getenv("XDG_CONFIG_HOME");
    const char* old_home = getenv("HOME");
    // The values are copied because setenv may invalidate the pointers that getenv returned;
    // afterwards those pointers serve only as a test for "was set".
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    setenv("HOME", "/home/u", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(autostart_entry_path("ai.kestrune.desktop"), fs::path("/cfg/autostart/ai.kestrune.desktop.desktop"));
    // A relative folder is passed over and HOME is used, just as when the variable is unset.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(autostart_entry_path("x"), fs::path("/home/u/.config/autostart/x.desktop"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(autostart_entry_path("x"), fs::path("/home/u/.config/autostart/x.desktop"));
    unsetenv("HOME");
    EXPECT_FALSE(autostart_entry_path("x"));
    // Both variables are unset by now, so one that was absent at the start needs no restoring.
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace ambrel::platform::linux_host
