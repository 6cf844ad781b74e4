// What the Windows desktop says about the user's attention: the notification state and the foreground window.
#pragma once

#include <optional>

#include "host/host.h"

namespace ambrel::platform::win32_host {

// The state SHQueryUserNotificationState reports as one of ours; none for a value outside the known seven.
std::optional<host::NotificationState> notification_state_of(int reported);

// SHQueryUserNotificationState now; none when the query fails. Any thread.
std::optional<host::NotificationState> notification_state();

// Whose window GetForegroundWindow gives: none, one of this process's, or another process's. Any thread.
host::Foreground foreground();

}  // namespace ambrel::platform::win32_host
