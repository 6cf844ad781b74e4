// The notification state's mapping and the desktop's answers when nothing of ours is on screen.
#include "platform/win32/desktop_state.h"

#include <gtest/gtest.h>

namespace ambrel::platform::win32_host {
namespace {

// Checks that the numbers 1 to 7 each turn into a notification state of their own and that 0, 8
// and -1, just outside that range, turn into none.
TEST(NotificationState, TheSevenKnownStatesMapAndOthersAreNone) {
    struct Case {
        int reported;
        std::optional<host::NotificationState> state;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {1, host::NotificationState::not_present},
        {2, host::NotificationState::busy},
        {3, host::NotificationState::running_full_screen},
        {4, host::NotificationState::presentation_mode},
        {5, host::NotificationState::accepts_notifications},
        {6, host::NotificationState::quiet_time},
        {7, host::NotificationState::app},
        {8, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(notification_state_of(c.reported), c.state) << c.reported;
}

// Says only what the answer is not, because the rest depends on the desktop the test runs on:
// another program may be in front, or no window.
TEST(Foreground, IsNeverOursWithoutAWindowOfOurs) { EXPECT_NE(foreground(), host::Foreground::ours); }

}  // namespace
}  // namespace ambrel::platform::win32_host
