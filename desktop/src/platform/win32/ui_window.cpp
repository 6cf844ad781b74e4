// The UI thread's hidden window: a window class of its own whose procedure runs handed-over work and passes every
// other message to the owner's handler.
#include "platform/win32/ui_window.h"

#include <exception>
#include <string>

namespace ambrel::platform::win32_host {
namespace {

constexpr wchar_t kClassName[] = L"AmbrelUiWindow";
// wparam: unused; lparam: the `Call` to run.
constexpr UINT kRunMessage = WM_APP + 1;
static_assert(kRunMessage < UiWindow::kFirstFreeMessage);

struct Call {
    const std::function<host::Status()>& work;
    host::Status outcome = host::Status::failed("the UI thread did not run the call");
};

bool register_class() {
    static const bool registered = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = DefWindowProcW;  // each window installs its own procedure once it is made
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClassName;
        return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

host::Result<std::unique_ptr<UiWindow>> UiWindow::create(Handler handler) {
    if (!register_class())
        return host::Error{"cannot register the UI window's class (error " + std::to_string(GetLastError()) + ")"};
    // A pop-up that is never shown: unlike a message-only window it is top-level, so it hears broadcasts such as
    // the taskbar's restart.
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"Ambrel", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return host::Error{"cannot make the UI window (error " + std::to_string(GetLastError()) + ")"};
    }
    std::unique_ptr<UiWindow> made(new UiWindow(window, std::move(handler)));
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.get()));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UiWindow::window_proc));
    return made;
}

UiWindow::UiWindow(HWND window, Handler handler)
    : window_(window), thread_(GetCurrentThreadId()), handler_(std::move(handler)) {}

UiWindow::~UiWindow() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (on_ui_thread()) {
        DestroyWindow(window_);
    } else {
        PostMessageW(window_, WM_CLOSE, 0, 0);  // the default handling destroys it on its own thread
    }
}

host::Status UiWindow::run(const std::function<host::Status()>& work) {
    if (on_ui_thread()) return work();
    Call call{work};
    // Fails at once, leaving the outcome a failure, when the window is gone.
    SendMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(&call));
    return call.outcome;
}

LRESULT CALLBACK UiWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<UiWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    if (message == kRunMessage) {
        auto& call = *reinterpret_cast<Call*>(lparam);
        try {
            call.outcome = call.work();
        } catch (const std::exception& error) {  // no exception may cross the system's frames
            call.outcome = host::Status::failed(error.what());
        }
        return 0;
    }
    if (self->handler_) {
        if (const auto handled = self->handler_(message, wparam, lparam)) return *handled;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace ambrel::platform::win32_host
