// The time since the last input on Windows: the tick arithmetic across the 32-bit wrap, and the real query.
#include "platform/win32_input_monitor.h"

#include <gtest/gtest.h>

namespace ambrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(Win32InputMonitor, IdleTimeIsTheUnsignedTickDifferenceAcrossTheWrap) {
    struct Case {
        const char* what;
        std::uint32_t last_input;
        std::uint32_t now;
        std::chrono::milliseconds idle;
    };
    const Case cases[] = {
        {"just now", 5'000, 5'000, 0ms},
        {"a minute ago", 1'000, 61'000, 60'000ms},
        {"the counter wrapped since", 0xFFFF'FC18, 1'000, 2'000ms},
        {"input right before the wrap", 0xFFFF'FFFF, 0, 1ms},
        {"the longest the counter can tell", 0, 0xFFFF'FFFF, 4'294'967'295ms},
    };
    for (const Case& c : cases) EXPECT_EQ(idle_between_ticks(c.last_input, c.now), c.idle) << c.what;
}

TEST(Win32InputMonitor, TheSessionAnswersWithATimeBelowTheCountersRange) {
    Win32InputMonitor monitor;
    const auto idle = monitor.time_since_last_input();
    ASSERT_TRUE(idle);
    EXPECT_GE(*idle, 0ms);
    EXPECT_LE(*idle, 4'294'967'295ms);
}

}  // namespace
}  // namespace ambrel::platform
