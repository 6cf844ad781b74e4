// Tests of the Linux host's pure pieces: which addresses go to the default browser, the link-handler entry, when a
// page whose web process ended is loaded again, and where the window and its web view lie.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/linux/page_policy.h"
#include "platform/linux/page_reload.h"
#include "platform/linux/url_scheme_entry.h"
#include "platform/linux/window_layout.h"

namespace ambrel::platform::linux_host {
namespace {

TEST(OpensOutside, WebMailAndPhoneAddressesOnly) {
    const struct {
        const char* url;
        bool outside;
    } cases[] = {
        {"https://example.org/a", true}, {"HTTP://example.org", true},
        {"mailto:a@example.org", true},  {"tel:+123", true},
        {"https:example.org", false},    {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"app://localhost/x", false},
        {"kestrune://open", false},      {"data:text/html,x", false},
        {"about:blank", false},          {"", false},
        {"example.org", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opens_outside(c.url), c.outside) << c.url;
}

TEST(UrlSchemeEntry, RunsTheProgramWithTheLinkForTheScheme) {
    const auto text = url_scheme_entry("Ambrel", "\"/opt/ambrel/ambrel-desktop\"", "kestrune");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/ambrel/ambrel-desktop\" %u\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=x-scheme-handler/kestrune;\n"), std::string::npos);
    EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos);
}

TEST(UrlSchemeEntry, PathUnderTheDataHomeOrTheHomeFolder) {
    const struct {
        const char* data_home;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/u", "/data/applications/ai.app-kestrune.desktop"},
        {"relative", "/home/u", "/home/u/.local/share/applications/ai.app-kestrune.desktop"},
        {nullptr, "/home/u", "/home/u/.local/share/applications/ai.app-kestrune.desktop"},
        {nullptr, nullptr, ""},
    };
    const std::string saved_data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const auto& c : cases) {
        c.data_home ? setenv("XDG_DATA_HOME", c.data_home, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        const auto path = url_scheme_entry_path("ai.app", "kestrune");
        EXPECT_EQ(path ? path->string() : "", c.expected);
    }
    saved_data.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    saved_home.empty() ? unsetenv("HOME") : setenv("HOME", saved_home.c_str(), 1);
}

TEST(ReloadBackoff, AtOnceUnlessThePageEndsSoonAfterItsReloadThenDoubling) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Each end comes `after` the previous one (the first at an arbitrary time); the reload begins once its wait is
    // over, and the next end is measured from there.
    const struct {
        milliseconds after;
        milliseconds wait;
    } ends[] = {
        {seconds(1000), seconds(0)},             // the first end: at once
        {seconds(5), seconds(1)},                // soon after the reload: the first wait
        {seconds(1) + seconds(29), seconds(2)},  // 29 s after the reload: still soon, doubled
        {seconds(2) + seconds(1), seconds(4)},   // doubling up to the longest wait
        {seconds(4) + seconds(1), seconds(8)},
        {seconds(8) + seconds(1), seconds(16)},
        {seconds(16) + seconds(1), seconds(32)},
        {seconds(32) + seconds(1), seconds(60)},  // the longest wait, never more
        {seconds(60) + seconds(1), seconds(60)},
        {seconds(60) + milliseconds(29'999), seconds(60)},  // long after the end, but just under 30 s after the reload
        {seconds(60) + seconds(30), seconds(0)},            // 30 s after the reload: it ran steadily, at once again
        {seconds(3), seconds(1)},                           // and the waits start again from the first
    };
    ReloadBackoff backoff;
    auto now = ReloadBackoff::Clock::time_point();
    int index = 0;
    for (const auto& end : ends) {
        now += end.after;
        EXPECT_EQ(backoff.next(now), end.wait) << "end " << index++;
    }
}

TEST(WindowLayout, TheWebViewFillsTheWindowOrLiesInsideAFixedExtentThatKeepsItsPlace) {
    using Pair = std::pair<int, int>;
    using At = host::LogicalPosition;
    const std::optional<host::LogicalSize> none;
    const host::LogicalSize extent{720, 800};
    const struct {
        const char* what;
        host::LogicalSize size;
        std::optional<At> position;
        std::optional<host::LogicalSize> extent;
        WindowLayout laid;
    } cases[] = {
        {"no extent: the window is the view, rounded",
         {960.4, 680.6},
         At{480.5, 179.4},
         none,
         {{960, 681}, Pair{481, 179}, {0, 0}, {960, 681}}},
        {"no extent and no place", {300, 40}, std::nullopt, none, {{300, 40}, std::nullopt, {0, 0}, {300, 40}}},
        // Centred at the top of a 1280 wide screen: the window stays at 280 whatever the island's size.
        {"the island at rest", {560, 121}, At{360, 0}, extent, {{720, 800}, Pair{280, 0}, {80, 0}, {560, 121}}},
        {"a narrower, taller island", {400, 500}, At{440, 0}, extent, {{720, 800}, Pair{280, 0}, {160, 0}, {400, 500}}},
        {"an odd width, its place unrounded",
         {561, 121},
         At{359.5, 0},
         extent,
         {{720, 800}, Pair{280, 0}, {80, 0}, {561, 121}}},
        {"a fractional place on a scaled monitor",
         {300, 40},
         At{703.333, 0},
         extent,
         {{720, 800}, Pair{493, 0}, {210, 0}, {300, 40}}},
        {"lower than the top", {560, 121}, At{360, 150}, extent, {{720, 800}, Pair{280, 150}, {80, 0}, {560, 121}}},
        // A box larger than the extent, which is all the screen shows: the view is cut to it, the window stays.
        {"taller than the extent", {560, 804}, At{360, 0}, extent, {{720, 800}, Pair{280, 0}, {80, 0}, {560, 800}}},
        {"wider than the extent", {800, 100}, At{240, 0}, extent, {{720, 800}, Pair{280, 0}, {0, 0}, {720, 100}}},
        {"no place yet: centred in the window",
         {560, 121},
         std::nullopt,
         extent,
         {{720, 800}, std::nullopt, {80, 0}, {560, 121}}},
    };
    for (const auto& c : cases) {
        const WindowLayout laid = lay_out(c.size, c.position, c.extent);
        EXPECT_EQ(laid.window_size, c.laid.window_size) << c.what;
        EXPECT_EQ(laid.window_position, c.laid.window_position) << c.what;
        EXPECT_EQ(laid.view_position, c.laid.view_position) << c.what;
        EXPECT_EQ(laid.view_size, c.laid.view_size) << c.what;
    }
}

}  // namespace
}  // namespace ambrel::platform::linux_host
