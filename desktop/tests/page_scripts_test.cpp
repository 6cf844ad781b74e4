// Tests of the injected scripts as the program holds them: embedded byte for byte, filled in one pass, in order.
#include "wiring/page_scripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "wiring/embedded_scripts.h"

namespace ambrel {
namespace {

// Opens in binary mode so that no line ending is translated, since the result is compared byte for
// byte. A file that cannot be opened gives an empty string, so a wrong folder or name shows up as
// a failed comparison and not as an error of its own.
std::string file_text(const std::string& name) {
    std::ifstream in(std::string(AMBREL_SCRIPTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts matches that do not overlap, because each search resumes behind the last match: "aa" is
// found twice in "aaaa". The part must not be empty, or the search would find the same position
// forever.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(PageScripts, EmbedsTheScriptsByteForByte) {
    EXPECT_EQ(embedded::bridge_js, file_text("bridge.js"));
    EXPECT_EQ(embedded::page_text_logger_js, file_text("page_text_logger.js"));
    EXPECT_EQ(embedded::dev_signin_js, file_text("dev_signin.js"));
}

TEST(PageScripts, FillsEachPlaceholderInOnePass) {
    const struct {
        const char* text;
        const char* filled;
    } cases[] = {
        {"", ""},
        {"a __X__ b __X__", "a [__Y__] b [__Y__]"},
        {"__Y____X__", "y[__Y__]"},
        {"__X_ _X__", "__X_ _X__"},
    };
    // Both replacements are given to every row. The value for __X__ itself holds __Y__, so a
    // second pass over the result would turn "[__Y__]" into "[y]". The third row has two
    // placeholders touching, and the last has near misses that must stay.
    for (const auto& c : cases) {
        EXPECT_EQ(fill_placeholders(c.text, {{"__X__", "[__Y__]"}, {"__Y__", "y"}}), c.filled) << c.text;
    }
}

TEST(PageScripts, PutsTheStyleIntoTheBridge) {
    // Without this, the count of zero below would also hold for a script that never had the
    // placeholder.
    ASSERT_EQ(count(embedded::bridge_js, "__STYLE__"), 1u);
    for (std::string_view style : {"tray", "notch"}) {
        const std::string script = bridge_script(style);
        EXPECT_EQ(count(script, "__STYLE__"), 0u);
        EXPECT_EQ(count(script, std::string("style: \"") + std::string(style) + "\","), 1u) << style;
    }
}

TEST(PageScripts, NamesThePageServerInTheBridgeAsAJsonLiteralOrNull) {
    ASSERT_EQ(count(embedded::bridge_js, "__SERVER_URL__"), 1u);
    EXPECT_EQ(count(bridge_script("tray"), "serverUrl: null,"), 1u);
    // The address carries a quote, a line break and another placeholder. The first two must come
    // out escaped, and __STYLE__ must survive as plain text while the real one is filled with
    // "tray".
    const std::string named = bridge_script("tray", "http://127.0.0.1:9/\"\n__STYLE__");
    EXPECT_EQ(count(named, R"(serverUrl: "http://127.0.0.1:9/\"\n__STYLE__",)"), 1u);
    EXPECT_EQ(count(named, "style: \"tray\","), 1u);
}

TEST(PageScripts, PutsTheServerAndHandleIntoTheSignInAsJsonLiterals) {
    const std::string script = dev_signin_script("http://127.0.0.1:9", "a\"b\\c\n__KS_SERVER_URL__\x01");
    EXPECT_EQ(count(script, "const SERVER = \"http://127.0.0.1:9\";"), 1u);
    EXPECT_EQ(count(script, R"(const HANDLE = "a\"b\\c\n__KS_SERVER_URL__\u0001";)"), 1u);
}

TEST(PageScripts, RunsTheDebuggingAidsThenSignInThenBridge) {
    const auto scripts =
        page_scripts({.style_name = "notch", .debug = true, .dev_handle = "ada", .server_url = {}, .own_script = {}});
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].name, "page_text_logger.js");
    EXPECT_EQ(scripts[0].source, embedded::page_text_logger_js);
    EXPECT_EQ(scripts[1].name, "dev_signin.js");
    // An empty server_url falls back to the default server for the sign-in, yet the bridge below
    // is expected without a server: it names only one that was given.
    EXPECT_EQ(scripts[1].source, dev_signin_script(kDefaultDevServerUrl, "ada"));
    EXPECT_EQ(scripts[2].name, "bridge.js");
    EXPECT_EQ(scripts[2].source, bridge_script("notch"));

    // The server names the page's only with the development sign-in, which signs in against it.
    const auto plain = page_scripts(
        {.style_name = "tray", .debug = false, .dev_handle = {}, .server_url = "http://x", .own_script = "mine()"});
    // Both the server and the own script are given here, and both are dropped: there is no handle
    // and debug is off.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].source, bridge_script("tray"));

    const auto signin = page_scripts(
        {.style_name = "tray", .debug = false, .dev_handle = "", .server_url = "http://x", .own_script = {}});
    // An empty handle still counts as given. Only an absent one, as in the case before, leaves the
    // sign-in out.
    ASSERT_EQ(signin.size(), 2u);
    EXPECT_EQ(signin[0].source, dev_signin_script("http://x", ""));
    EXPECT_EQ(signin[1].source, bridge_script("tray", "http://x"));

    // A script of one's own only beside the other debugging aid, right after it, as it stands.
    const auto own =
        page_scripts({.style_name = "tray", .debug = true, .dev_handle = {}, .server_url = {}, .own_script = "mine()"});
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].name, "page_text_logger.js");
    EXPECT_EQ(own[1].name, "own_script.js");
    EXPECT_EQ(own[1].source, "mine()");
    EXPECT_EQ(own[2].name, "bridge.js");
}

}  // namespace
}  // namespace ambrel
