// Both desktop entries the program writes (the link handler and the autostart entry), read and launched by
// GLib as the desktop does, for programs whose paths hold the characters that need quoting or escaping.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/autostart_entry.h"
#include "platform/linux/url_scheme_entry.h"
#include "wiring/launch_at_login.h"

namespace ambrel::platform::linux_host {
namespace {

namespace fs = std::filesystem;

class DesktopEntryTest : public ::testing::Test {
protected:
    DesktopEntryTest() {
        std::string pattern = (fs::temp_directory_path() / "ambrel-entry-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~DesktopEntryTest() override { fs::remove_all(root); }

    // A program at `dir` that writes its arguments, one a line, beside itself.
    fs::path program_in(const std::string& dir) {
        const fs::path folder = root / dir;
        fs::create_directories(folder);
        const fs::path program = folder / "ambrel-desktop";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.part\"\n"
                                  "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args\"\n";
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // GLib's reading of the entry, launched with `uri` when given; the arguments the program received.
    static std::string launched(const fs::path& entry, const char* uri) {
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        if (info == nullptr) return "(entry refused)";
        GList* uris = uri != nullptr ? g_list_append(nullptr, const_cast<char*>(uri)) : nullptr;
        GError* failure = nullptr;
        const bool started = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &failure);
        g_list_free(uris);
        g_object_unref(info);
        if (!started) {
            std::string message = failure->message;
            g_clear_error(&failure);
            return "(not launched: " + message + ")";
        }
        return "";
    }

    static std::string arguments_beside(const fs::path& program) {
        const fs::path args = program.parent_path() / "args";
        for (int i = 0; i < 200 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(args);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(args);
        return text.str();
    }

    fs::path root;
};

// Not '%': GLib looks for the program under its Exec text before "%%" becomes '%', so no entry can name such a path.
TEST_F(DesktopEntryTest, BothEntriesStartTheProgramWhateverItsPathHolds) {
    const char* folders[] = {"plain",          "with blank",  "quote\"d",     "dollar$HOME",
                             "back`tick`",     "back\\slash", "two\\\\back",  "slash\\\"quote",
                             "slash\\$dollar", "tab\there",   "semi;colon=eq"};
    for (const char* folder : folders) {
        const fs::path program = program_in(folder);
        const std::string command = quote_argument(program.string());

        const fs::path handler = root / "handler.desktop";
        std::ofstream(handler) << url_scheme_entry("Ambrel", command, "kestrune");
        const std::string link = "kestrune://invite/abc?x=$y";
        EXPECT_EQ(launched(handler, link.c_str()), "") << folder;
        EXPECT_EQ(arguments_beside(program), link + "\n") << folder;

        const fs::path autostart = root / "autostart" / "ai.kestrune.desktop.desktop";
        ASSERT_TRUE(write_autostart_entry(autostart, command + " --autostart")) << folder;
        EXPECT_EQ(read_autostart_entry(autostart), command + " --autostart") << folder;
        EXPECT_EQ(launched(autostart, nullptr), "") << folder;
        EXPECT_EQ(arguments_beside(program), "--autostart\n") << folder;
    }
}

}  // namespace
}  // namespace ambrel::platform::linux_host
