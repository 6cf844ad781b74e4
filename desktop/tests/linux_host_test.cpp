// Tests of the Linux host's pure pieces: which addresses go to the default browser, the link-handler entry, and
// when a page whose web process ended is loaded again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/linux/page_policy.h"
#include "platform/linux/page_reload.h"
#include "platform/linux/url_scheme_entry.h"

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

}  // namespace
}  // namespace ambrel::platform::linux_host
