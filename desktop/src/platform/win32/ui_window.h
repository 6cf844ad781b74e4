// A hidden top-level window of the UI thread: the messages sent to it run on that thread, so other threads hand it
// work through it and wait, and the system's notifications for the program (the tray's among them) arrive there.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "host/result.h"

namespace ambrel::platform::win32_host {

class UiWindow {
public:
    // A message the owner handles; none passes it to the default handling.
    using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;

    // Makes the window on the calling thread, which becomes its UI thread and must run a message loop.
    static host::Result<std::unique_ptr<UiWindow>> create(Handler handler);

    // Ends the window on the UI thread: at once there, else by a close request it will take.
    ~UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;

    HWND handle() const { return window_; }
    bool on_ui_thread() const { return GetCurrentThreadId() == thread_; }

    // The first message number free for the owner's own use.
    static constexpr UINT kFirstFreeMessage = WM_APP + 2;

    // Stops passing messages to the handler, for an owner that goes before the window does. UI thread.
    void detach_handler() { handler_ = nullptr; }

    // Runs `work` on the UI thread: at once there, from another thread sent over and waited for (so never call
    // it holding a lock the UI thread may take). Fails when the window is gone.
    host::Status run(const std::function<host::Status()>& work);

private:
    UiWindow(HWND window, Handler handler);
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND window_;
    DWORD thread_;
    Handler handler_;
};

}  // namespace ambrel::platform::win32_host
