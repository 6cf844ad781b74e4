// Style names, the style state's default and the "messenger-style" file.
#include "style/style.h"

#include <gtest/gtest.h>

#include "host/fake_host.h"

namespace ambrel {
namespace {

// Checks the way from the style file's text to a style value and back. parse_style trims white
// space at both ends and accepts two exact words; read_style_file turns everything else, a missing
// file included, into tray; write_style_file stores the bare word. The current style lives in the
// app and is separate from the file, so setting one here does not touch the other.
TEST(ParseStyle, TrimsUnicodeWhiteSpaceAndComparesExactly) {
    const struct {
        std::string text;
        std::optional<std::uint8_t> style;
    } cases[] = {
        {"tray", kStyleTray},
        {"notch", kStyleNotch},
        {" notch\n", kStyleNotch},
        {"\t\v\f\r tray \r\n", kStyleTray},
        {"\u0085\u00a0notch\u3000\u2028", kStyleNotch},
        {"\u2000\u200atray\u202f\u205f\u1680", kStyleTray},
        {"Notch", std::nullopt},
        {"NOTCH", std::nullopt},
        {"tray tray", std::nullopt},
        {"no tch", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\u200btray", std::nullopt},  // a zero-width space is no white space
        {std::string("tray\0", 5), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_style(c.text), c.style) << "text: " << c.text;
}

TEST(ShellStyleState, ReadsAsTrayUntilWritten) {
    const auto app = std::make_shared<App>(std::make_shared<host::FakeHost>());
    EXPECT_EQ(current_style(*app), kStyleTray);
    app->style().value = kStyleNotch;
    EXPECT_EQ(current_style(*app), kStyleNotch);
    // The number 7 is no style, and it is named "notch". The fallback for numbers is thus the
    // opposite of the one for unknown text in the file, which is tray.
    EXPECT_EQ(style_name(7), "notch");
}

TEST(StyleFile, ReadsWhatAPersonMayHaveLeftInIt) {
    const struct {
        std::optional<std::string> content;
        std::uint8_t style;
    } cases[] = {
        {std::nullopt, kStyleTray}, {"notch", kStyleNotch},    {"notch\n", kStyleNotch},  {"notch\r\n", kStyleNotch},
        {"NOTCH", kStyleTray},      {"\xffnotch", kStyleTray}, {"notch\xc3", kStyleTray}, {"island", kStyleTray},
    };
    for (const auto& c : cases) {
        host::FakeHost host;
        // A row without content stands for a missing file. The rows with \xff and \xc3 show that
        // one broken byte spoils the whole text, even beside the right word.
        host.set_file("/fake/app-data/messenger-style", c.content);
        EXPECT_EQ(read_style_file(host), c.style) << c.content.value_or("(missing)");
    }
}

TEST(StyleFile, WithoutAnAppDataFolderTheStyleIsTray) {
    host::FakeHost host;
    host.set_file("/fake/app-data/messenger-style", "notch");
    // The file is still on the host, but without the folder its path cannot be formed: reading
    // falls back to tray, while writing reports an error.
    host.set_app_data_dir(std::nullopt);
    EXPECT_EQ(read_style_file(host), kStyleTray);
    EXPECT_FALSE(write_style_file(host, kStyleNotch).ok());
}

TEST(StyleFile, IsWrittenAsTheBareNameInAFolderMadeFirst) {
    host::FakeHost host;
    host.set_app_data_dir("/home/u/.config/ai.kestrune.desktop");
    ASSERT_TRUE(write_style_file(host, kStyleNotch).ok());
    EXPECT_EQ(host.file("/home/u/.config/ai.kestrune.desktop/messenger-style"), "notch");
    ASSERT_TRUE(write_style_file(host, kStyleTray).ok());
    EXPECT_EQ(host.file("/home/u/.config/ai.kestrune.desktop/messenger-style"), "tray");
    // The folder is made before each write, not just the first, so two writes give two calls.
    EXPECT_EQ(host.op_texts("create_dirs").size(), 2u);
    EXPECT_EQ(read_style_file(host), kStyleTray);
}

}  // namespace
}  // namespace ambrel
