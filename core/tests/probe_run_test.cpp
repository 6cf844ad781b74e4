// The probe program run as a user runs it: --once with pinned clocks is reproducible and honours the input
// flags, a forgotten flag value ends it at once, and a missing home folder is reported while the run goes on.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/temp_folder.h"
#include "transcript_lines.h"

// Starts the built probe as a child process and compares its exit code, stdout and stderr with
// expected text. The fixture first writes one transcript under a temporary home. The tests then
// build a command line around that home, and run_probe returns what the process left behind as a
// ProbeRun. The clock values travel as flags, so expectations do not depend on the real time.
// POSIX leaves the declaration of environ to the program; it is needed here to hand the test's
// environment to the child.
extern char** environ;

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using namespace testing_lines;

struct ProbeRun {
    // Also stays -1 when the process could not be started or was ended by a signal, so no expected
    // exit code can match by accident.
    int exit_code = -1;  // -1 when it had to be killed
    std::string out;
    std::string err;
};

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the probe with `arguments`, killed when it has not ended within `timeout`.
ProbeRun run_probe(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = 10s) {
    // Lives until the function returns, because both files in it are read after the child has
    // ended.
    const platform::testing::TempFolder outputs;
    const std::string out_path = (outputs.path() / "out").string();
    const std::string err_path = (outputs.path() / "err").string();
    // The casts only satisfy the char* type of argv. The pointers refer to the strings in
    // `arguments`, which outlive the spawn call, and the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(AMBREL_PROBE)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes to files instead of pipes, so it cannot block on a full pipe while the loop
    // below merely polls for its end.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno; 0 means the child was started.
    const int spawned = posix_spawn(&pid, AMBREL_PROBE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};

    ProbeRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child is still running.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child so that no zombie stays behind. Its status
            // is then replaced by -1, which keeps exit_code at its default.
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.out = read_all(out_path);
    run.err = read_all(err_path);
    return run;
}

// Unix milliseconds. The value lies 40 seconds into a minute, and offsets of whole minutes keep
// that position.
constexpr std::int64_t kNow = 1'750'000'000'000;

class ProbeRunTest : public testing::Test {
protected:
    // Output lines of 300 and 120 tokens follow the prompt by 30 and 38 minutes; together they are
    // the 420 tokens the first test expects.
    ProbeRunTest() {
        const auto project = home.path() / ".claude" / "projects" / "p";
        std::filesystem::create_directories(project);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a probe is started.
        std::ofstream(project / "s.jsonl")
            << claude_prompt(kNow - 40 * 60'000) << claude_output(kNow - 10 * 60'000, "m1", 300)
            << claude_output(kNow - 2 * 60'000, "m2", 120);
    }

    std::vector<std::string> once_with_input_at(std::int64_t last_input_ms) const {
        return {"--home", home.path().string(), "--once",       "--sample-input",
                "--now",  std::to_string(kNow), "--last-input", std::to_string(last_input_ms)};
    }

    // As a member it is constructed before the constructor's body, which already writes under it.
    platform::testing::TempFolder home;
};

TEST_F(ProbeRunTest, OnceCountsWhatTheInputFlagsGateAndTwoRunsPrintTheSameLine) {
    // Input 11 minutes before kNow precedes the first output by one minute and the second by nine;
    // both end up counted.
    const ProbeRun first = run_probe(once_with_input_at(kNow - 11 * 60'000));
    const ProbeRun second = run_probe(once_with_input_at(kNow - 11 * 60'000));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("\"counted_tokens\":420,\"total_tokens\":420,"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find('\n'), first.out.size() - 1);  // one line
    EXPECT_EQ(second.out, first.out);

    // Input long before the tokens: only the prompt's minute is near enough to gate, and it is too early as well.
    const ProbeRun away = run_probe(once_with_input_at(kNow - 3 * 60 * 60'000));
    // The input now lies 140 minutes before the prompt. Counted tokens drop to 0 while the total
    // stays 420, so gating does not hide tokens from the total.
    ASSERT_EQ(away.exit_code, 0) << away.err;
    EXPECT_NE(away.out.find("\"counted_tokens\":0,\"total_tokens\":420,"), std::string::npos) << away.out;
}

TEST_F(ProbeRunTest, AForgottenValueEndsTheRunAtOnceWithALine) {
    // The shorter timeout bounds a probe that would keep running; it would be killed and show -1
    // instead of 2.
    const ProbeRun run = run_probe({"--home", home.path().string(), "--codex-home", "--once"}, 5s);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "ambrel-tracker-probe: flag '--codex-home' needs a value, not '--once' (write '--codex-home=--once' if "
              "that is the value)\nTry 'ambrel-tracker-probe --help'.\n");
}

TEST_F(ProbeRunTest, AMissingHomeIsReportedAndTheRunGoesOn) {
    const std::string missing = (home.path() / "nobody").string();
    // Without --sample-input there is no notice about a display, so stderr holds just the line
    // about the home. The fixture's transcript lies outside this home, hence 0 sessions.
    const ProbeRun run = run_probe({"--home", missing, "--once", "--now", std::to_string(kNow)});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "ambrel-tracker-probe: the home folder '" + missing +
                           "' does not exist; the agents' folders under it are looked for as they appear\n");
    EXPECT_NE(run.out.find("\"sessions\":0,"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace ambrel
