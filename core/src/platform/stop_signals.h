// Waiting for the user to end a program: Ctrl+C (SIGINT) or a polite kill (SIGTERM); on Windows Ctrl+C,
// Ctrl+Break or the console closing.
#pragma once

namespace ambrel::platform {

// Blocks both signals in the calling thread, and so in every thread it starts afterwards, so that only wait()
// takes them (on Windows: installs a console control handler that wakes wait()). Make it on the main thread
// before any other thread starts.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks the calling thread until one of the signals arrives.
    void wait();
};

}  // namespace ambrel::platform
