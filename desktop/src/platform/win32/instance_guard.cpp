// The single-instance guard on Windows: a session-local mutex and an inbound message pipe, both named for the
// program and the session, the pipe refusing remote clients.
#include "platform/win32/instance_guard.h"

#include <windows.h>

#include <chrono>

#include "platform/win32_text.h"

namespace ambrel::platform::win32_host {
namespace {

// The sender refuses anything longer, the pipe's inbound buffer has this size and the server reads
// into a buffer of this size, so the three limits move together.
constexpr DWORD kMaxMessageBytes = host::kMaxLaunchMessage;
// Looked at only between attempts to open the pipe, so a hand-over can outlast it by one short
// wait.
constexpr auto kHandOverPatience = std::chrono::seconds(5);

// Pipe names are shared by the whole machine, unlike names under Local\, so the session number
// keeps two signed-in users apart: session 2 gives ".2".
std::wstring session_suffix() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"." + std::to_wstring(session);
}

// With `first`, creation fails when the pipe name exists already. The single allowed instance
// means one client at a time, and message mode keeps one write together as one read.
UniqueHandle make_pipe(const std::wstring& name, bool first) {
    return UniqueHandle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kMaxMessageBytes, 0,
        nullptr));
}

// Waits for an overlapped operation on `handle`, or for `stop`; false when stopped or failed.
bool finish(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, DWORD& bytes) {
    // When both are signalled the lower index is returned, so a finished operation wins over a
    // stop; serve_loop therefore looks at the stop event once more itself.
    const HANDLE waits[] = {overlapped.hEvent, stop};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // Cancelling is only a request. The waiting GetOverlappedResult returns once the system
        // has let go of the OVERLAPPED and the buffer, which belong to the caller's frame and must
        // not go away earlier.
        CancelIoEx(handle, &overlapped);
        GetOverlappedResult(handle, &overlapped, &bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, &bytes, FALSE);
}

// Only the opening of the pipe is retried. Once it is open there is a single write, whose outcome
// is final, so a launch is not sent twice.
host::Status hand_over(const std::wstring& pipe_name, const Launch& launch) {
    const std::string message = encode_launch(launch);
    if (message.size() > kMaxMessageBytes) return host::Status::failed("the launch's arguments are too long");
    const auto deadline = std::chrono::steady_clock::now() + kHandOverPatience;
    for (;;) {
        const UniqueHandle pipe(
            CreateFileW(pipe_name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (pipe) {
            DWORD put = 0;
            if (WriteFile(pipe.get(), message.data(), static_cast<DWORD>(message.size()), &put, nullptr) &&
                put == message.size()) {
                return {};
            }
            return host::Status::failed("cannot hand the launch over (error " + std::to_string(GetLastError()) + ")");
        }
        // The running instance is busy with another launch, or has not made its pipe yet.
        if (std::chrono::steady_clock::now() > deadline) {
            return host::Status::failed("the running instance does not answer (error " +
                                        std::to_string(GetLastError()) + ")");
        }
        // A busy pipe can be waited for, at most 200 ms a round. The wait returns at once for a
        // pipe that does not exist, so that case sleeps instead of spinning.
        if (GetLastError() == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(pipe_name.c_str(), 200);
        } else {
            Sleep(50);
        }
    }
}

}  // namespace

// Adds to the host's decoding the demand that each text converts to UTF-16; one bad argument drops
// the whole launch.
std::optional<Launch> decode_launch(std::string_view message) {
    auto launch = host::decode_launch(message);
    if (!launch || !utf16_of(launch->working_dir)) return std::nullopt;
    for (const auto& argument : launch->arguments) {
        if (!utf16_of(argument)) return std::nullopt;
    }
    return launch;
}

InstanceGuard::InstanceGuard(UniqueHandle mutex, UniqueHandle pipe, std::wstring pipe_name)
    : mutex_(std::move(mutex)),
      pipe_(std::move(pipe)),
      pipe_name_(std::move(pipe_name)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// The mutex is never owned or waited on: its mere existence marks the first instance, and it lasts
// while a handle to it is open.
host::Result<std::pair<InstanceGuard::Role, std::unique_ptr<InstanceGuard>>> InstanceGuard::acquire(
    std::wstring_view app_id, const Launch& launch) {
    const std::wstring name = std::wstring(app_id) + L".instance" + session_suffix();
    const std::wstring pipe_name = L"\\\\.\\pipe\\" + name;
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()));
    if (!mutex) return host::Error{"cannot make the instance mutex (error " + std::to_string(GetLastError()) + ")"};
    // For a name in use CreateMutexW still succeeds and gives a handle; only the last error tells
    // the two cases apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (auto handed = hand_over(pipe_name, launch); !handed) return handed.error();
        // The later role carries a null guard, so callers look at the role before using it.
        return std::pair{Role::later, std::unique_ptr<InstanceGuard>()};
    }
    // A launch that comes between the mutex and this call finds no pipe yet; the retries in
    // hand_over bridge that gap.
    UniqueHandle pipe = make_pipe(pipe_name, /*first=*/true);
    if (!pipe) return host::Error{"cannot make the instance pipe (error " + std::to_string(GetLastError()) + ")"};
    return std::pair{Role::first,
                     std::unique_ptr<InstanceGuard>(new InstanceGuard(std::move(mutex), std::move(pipe), pipe_name))};
}

InstanceGuard::~InstanceGuard() { release(); }

// Call it once at most, since assigning over a running std::thread ends the process. The callback
// must not call release(), which would join its own thread. An exception from it ends serving, as
// one leaving the thread would end the program.
void InstanceGuard::serve(std::function<void(Launch)> on_launch) {
    thread_ = std::thread([this, on_launch = std::move(on_launch)] {
        try {
            serve_loop(on_launch);
        } catch (...) {
        }
    });
}

void InstanceGuard::serve_loop(const std::function<void(Launch)>& on_launch) {
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::string message(kMaxMessageBytes, '\0');
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        DWORD bytes = 0;
        // An overlapped connect reports through the last error: pending means nobody is there yet,
        // and ERROR_PIPE_CONNECTED that a client came before the call, which is as good as a
        // connect.
        if (!ConnectNamedPipe(pipe_.get(), &overlapped)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                if (!finish(pipe_.get(), overlapped, stop_.get(), bytes)) return;
            } else if (error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) {
                return;  // ERROR_NO_DATA: the launch came, wrote and went before the connect; its message waits
            }
        }
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.get();
        bytes = 0;
        bool read = ReadFile(pipe_.get(), message.data(), kMaxMessageBytes, &bytes, &overlapped);
        if (!read && GetLastError() == ERROR_IO_PENDING) read = finish(pipe_.get(), overlapped, stop_.get(), bytes);
        // A read that finished together with the stop gets past finish, so this keeps the callback
        // from running once a stop is seen.
        if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
        // Frees the only pipe instance for the next connect and discards what is left of an
        // overlong message. Clients can open it again only when the loop comes round, so a slow
        // callback uses up their patience.
        DisconnectNamedPipe(pipe_.get());
        if (!read) continue;  // too long (ERROR_MORE_DATA) or the client went: dropped
        if (auto launch = decode_launch(std::string_view(message.data(), bytes))) on_launch(std::move(*launch));
    }
}

// The order matters: the thread must be gone before the pipe it uses is closed, and the mutex goes
// last, so that a program which finds the mutex free does not meet the old pipe name. A second
// call finds nothing left to join or close.
void InstanceGuard::release() {
    if (stop_) SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
    pipe_.reset();
    mutex_.reset();
}

}  // namespace ambrel::platform::win32_host
