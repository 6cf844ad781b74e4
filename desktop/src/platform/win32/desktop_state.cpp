// The notification state and the foreground window's process through the shell's and user32's calls.
#include "platform/win32/desktop_state.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

namespace ambrel::platform::win32_host {

std::optional<host::NotificationState> notification_state_of(int reported) {
    // QUNS_NOT_PRESENT (1) to QUNS_APP (7), numbered as ours are.
    if (reported < 1 || reported > 7) return std::nullopt;
    return static_cast<host::NotificationState>(reported);
}

std::optional<host::NotificationState> notification_state() {
    QUERY_USER_NOTIFICATION_STATE state{};
    if (SHQueryUserNotificationState(&state) != S_OK) return std::nullopt;
    return notification_state_of(static_cast<int>(state));
}

host::Foreground foreground() {
    const HWND window = GetForegroundWindow();
    if (window == nullptr) return host::Foreground::no_window;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() ? host::Foreground::ours : host::Foreground::other_process;
}

}  // namespace ambrel::platform::win32_host
