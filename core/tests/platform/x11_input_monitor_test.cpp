// The X11 input monitor: without a display every query fails; with a virtual display (Xvfb, when installed)
// it answers, when that display goes away the queries fail again without ending the process, and a display
// that comes later, or comes back, is used once the retry interval has passed.
#include "platform/x11_input_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace ambrel::platform {
namespace {

using namespace std::chrono_literals;

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A display number that no X server uses now: neither its lock file nor its socket exists. Drawn at random
// from a range far above the numbers servers pick for themselves, so that another test's server is unlikely
// to take it meanwhile.
std::string free_display() {
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> numbers(2000, 60000);
    for (;;) {
        const std::string number = std::to_string(numbers(random));
        if (!std::filesystem::exists("/tmp/.X" + number + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + number)) {
            return ":" + number;
        }
    }
}

// A virtual X server, stopped at the end: on a display number it picks itself (-displayfd), or on the given one.
class Xvfb {
public:
    // Nothing when Xvfb is not installed or does not come up within a few seconds.
    static std::unique_ptr<Xvfb> start(const std::string& display = {}) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return nullptr;
        const std::string fd_text = std::to_string(pipe_fds[1]);
        std::vector<const char*> argv{"Xvfb"};
        if (!display.empty()) argv.push_back(display.c_str());
        for (const char* argument : {"-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-screen", "0", "64x64x8"}) {
            argv.push_back(argument);
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        auto server = std::unique_ptr<Xvfb>(new Xvfb(spawned == 0 ? pid : -1));
        std::string number;
        pollfd ready{pipe_fds[0], POLLIN, 0};
        while (server->pid_ > 0 && number.find('\n') == std::string::npos && poll(&ready, 1, 10'000) > 0) {
            char chunk[16];
            const ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
            if (got <= 0) break;
            number.append(chunk, static_cast<std::size_t>(got));
        }
        close(pipe_fds[0]);
        if (number.find('\n') == std::string::npos) return nullptr;
        server->display_ = ":" + number.substr(0, number.find('\n'));
        return server;
    }

    ~Xvfb() { stop(); }

    const std::string& display() const { return display_; }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    explicit Xvfb(pid_t pid) : pid_(pid) {}

    pid_t pid_;
    std::string display_;
};

TEST(X11InputMonitor, EveryQueryFailsWithoutADisplay) {
    {
        const ScopedEnv no_display("DISPLAY", nullptr);
        X11InputMonitor monitor;
        EXPECT_FALSE(monitor.time_since_last_input());
        EXPECT_FALSE(monitor.time_since_last_input());
    }
    X11InputMonitor no_server(":4711");
    EXPECT_FALSE(no_server.time_since_last_input());
}

TEST(X11InputMonitor, AnswersOnAVirtualDisplayAndFailsQuietlyWhenItGoesAway) {
    const auto server = Xvfb::start();
    if (!server) GTEST_SKIP() << "Xvfb is not available";

    X11InputMonitor monitor(server->display());
    const auto idle = monitor.time_since_last_input();
    ASSERT_TRUE(idle);
    EXPECT_LT(*idle, 60s);  // nobody has touched the new display since it started

    server->stop();
    EXPECT_FALSE(monitor.time_since_last_input());
    EXPECT_FALSE(monitor.time_since_last_input());
}

bool answers_within(X11InputMonitor& monitor, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!monitor.time_since_last_input()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(X11InputMonitor, ADisplayThatComesLateOrComesBackIsUsedAfterTheRetryInterval) {
    const std::string display = free_display();
    X11InputMonitor monitor(display, 100ms);
    X11InputMonitor patient(display, std::chrono::hours(1));
    EXPECT_FALSE(monitor.time_since_last_input());
    EXPECT_FALSE(patient.time_since_last_input());

    auto server = Xvfb::start(display);
    if (!server) GTEST_SKIP() << "Xvfb is not available on " << display;
    EXPECT_TRUE(answers_within(monitor, 5s));
    EXPECT_FALSE(patient.time_since_last_input());  // its next try is an hour away

    X11InputMonitor patient_after_loss(display, std::chrono::hours(1));
    EXPECT_TRUE(patient_after_loss.time_since_last_input());
    server->stop();
    EXPECT_FALSE(monitor.time_since_last_input());
    EXPECT_FALSE(patient_after_loss.time_since_last_input());
    server = Xvfb::start(display);
    ASSERT_TRUE(server);
    EXPECT_TRUE(answers_within(monitor, 5s));
    EXPECT_FALSE(patient_after_loss.time_since_last_input());  // the loss counts as a try

    server->stop();  // the connection breaks unnoticed, and its monitor closes it after
}

}  // namespace
}  // namespace ambrel::platform
