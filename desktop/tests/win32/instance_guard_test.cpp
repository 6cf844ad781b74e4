// The single-instance guard through real kernel objects: a second launch hands its link to the first, and the
// launch message's reading.
#include "platform/win32/instance_guard.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace ambrel::platform::win32_host {
namespace {

using namespace std::chrono_literals;

// Takes the guard through a whole life: one acquire becomes first and serves launches, two more
// under the same id come back as later and pass on their arguments, and a release lets the next
// acquire be first again. The handler given to serve and the test thread share one list, guarded
// by a mutex and signalled by a condition variable. The second test needs no guard: it sends
// launches through encode_launch and decode_launch and gives the decoder bytes it must refuse.
TEST(InstanceGuard, ASecondLaunchHandsItsLinkToTheFirstUntilTheFirstReleases) {
    // The process id in the name keeps two runs of the test at the same time from meeting each
    // other's guard.
    const std::wstring app_id = L"ai.kestrune.desktop.test-" + std::to_wstring(GetCurrentProcessId());
    auto first = InstanceGuard::acquire(app_id, {{"C:\\Ambrel\\ambrel.exe"}, "C:\\"});
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_EQ(first.value().first, InstanceGuard::Role::first);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Launch> launches;
    first.value().second->serve([&](Launch launch) {
        const std::lock_guard lock(mutex);
        launches.push_back(std::move(launch));
        arrived.notify_all();
    });

    for (const char* link : {"kestrune://links", "kestrune://chat/caf\xc3\xa9"}) {
        const auto later = InstanceGuard::acquire(app_id, {{"C:\\Ambrel\\ambrel.exe", link}, "C:\\work"});
        ASSERT_TRUE(later.ok()) << later.error().message;
        EXPECT_EQ(later.value().first, InstanceGuard::Role::later);
    }
    {
        std::unique_lock lock(mutex);
        // This thread only blocks here, so the handler has to run on another one. The count is
        // tested under the lock before the first sleep, so launches that arrived earlier are not
        // missed.
        ASSERT_TRUE(arrived.wait_for(lock, 20s, [&] { return launches.size() == 2; }));
        EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"C:\\Ambrel\\ambrel.exe", "kestrune://links"}));
        EXPECT_EQ(launches[1].arguments[1], "kestrune://chat/caf\xc3\xa9");
        EXPECT_EQ(launches[1].working_dir, "C:\\work");
    }

    // The guard object stays alive past this call, so the next acquire shows what release() does,
    // not what destruction does.
    first.value().second->release();
    const auto next = InstanceGuard::acquire(app_id, {{"C:\\Ambrel\\ambrel.exe"}, "C:\\"});
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(next.value().first, InstanceGuard::Role::first) << "a program started after the release runs alone";
}

TEST(LaunchMessage, CarriesEveryArgumentAndRefusesWhatIsMalformed) {
    const Launch launches[] = {
        {{"C:\\a.exe"}, "C:\\"},
        {{"C:\\a.exe", "", "--autostart", "kestrune://x?y=1"}, ""},
        {{}, "D:\\\xe6\x97\xa5"},
    };
    for (const Launch& launch : launches) {
        const auto decoded = decode_launch(encode_launch(launch));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->arguments, launch.arguments);
        EXPECT_EQ(decoded->working_dir, launch.working_dir);
    }
    // The explicit lengths keep the embedded NULs: the 9 bytes are a directory, a NUL and an
    // argument with no closing NUL, and the 6 bytes hold 0xFF, which is never valid UTF-8.
    for (const std::string& malformed :
         {std::string(), std::string("C:\\"), std::string("C:\\\0a.exe", 9), std::string("C:\\\0\xff\0", 6)}) {
        EXPECT_FALSE(decode_launch(malformed)) << malformed.size();
    }
}

}  // namespace
}  // namespace ambrel::platform::win32_host
