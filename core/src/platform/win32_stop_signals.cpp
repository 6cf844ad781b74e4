// Waiting for Ctrl+C, Ctrl+Break or the console's close on Windows, taken by a console control handler.
#include <windows.h>

#include "platform/stop_signals.h"

namespace ambrel::platform {
namespace {

HANDLE stop_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI on_console_event(DWORD) {
    SetEvent(stop_event());
    return TRUE;  // the process ends when the waiting thread returns, not here
}

}  // namespace

StopSignals::StopSignals() {
    stop_event();
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void StopSignals::wait() { WaitForSingleObject(stop_event(), INFINITE); }

}  // namespace ambrel::platform
