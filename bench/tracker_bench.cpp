// The tracker benchmark: generates a home folder of transcripts in a temporary folder, measures the first scan
// (beside cat on the same files), the latency of an appended line, the idle cycle, steady CPU and memory with
// 10,000 sessions, and prints them as a table against their bars. Each measurement runs in a child process.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "home_corpus.h"
#include "tracker_measures.h"

// POSIX leaves this declaration to the program. Both spawn calls pass it on, so children run with
// the parent's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Figures = std::map<std::string, double>;

// A target for the generator. The report prints the size that HomeCorpus gives back, not this
// number.
constexpr std::uint64_t kCorpusBytes = 1'500'000'000;
constexpr std::size_t kSessions = 10'000;
constexpr int kRounds = 5;
// Message ids of the last day already counted when the latency is measured: a quiet day and a heavy one.
constexpr std::size_t kSmallHistoryIds = 10;
constexpr std::size_t kLargeHistoryIds = 100'000;
// The period over which run_benchmark spreads the cost of one rescan; the table's text repeats the
// 120 s as a literal, so the two change together.
constexpr double kRescanIntervalS = 120;

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_
        // can only be set after the call succeeds.
        std::string pattern = (fs::temp_directory_path() / "ambrel-tracker-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        // The overload with an error code does not throw on a file system error. This destructor
        // also runs while a failed measurement's exception unwinds, where a second exception would
        // end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The result points into the strings of `arguments`, so that vector must stay alive and unchanged
// until the spawn call returns. The closing null pointer is how the spawned program's argument
// list ends: two arguments give three entries.
std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs this program in measurement `mode` on `home` and reads the figures it prints.
Figures run_measurement(const std::string& mode, const fs::path& home) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child in the order they are added: its standard output becomes
    // the pipe's write end, then its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The first entry is the child's argv[0], so the child sees argc == 3 and main takes the
    // measurement branch. /proc/self/exe names the running binary whatever the current folder or
    // the way it was started.
    std::vector<std::string> arguments = {"/proc/self/exe", mode, home.string()};
    auto argv = argv_of(arguments);
    pid_t child = 0;
    const int error = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading. While it stays open the pipe never
    // reports end of file, and the loop below would wait forever.
    close(out[1]);
    if (error != 0) throw std::runtime_error("cannot start the measurement " + mode);
    std::string text;
    char chunk[4096];
    // Drains the pipe before waitpid. In the other order a child that filled the pipe would block
    // on its write while the parent waited for it to exit.
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal fails here as well as one with a nonzero status. main returns 1
    // when a measurement throws, so one failed measurement ends the whole benchmark.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("measurement " + mode + " failed");

    Figures figures;
    // Turns lines such as "seconds=0.75" into figures["seconds"] = 0.75. Lines without an equals
    // sign are skipped, and a value that does not start with a number makes std::stod throw.
    for (std::size_t start = 0; start < text.size();) {
        // For a last line without a newline, find gives npos, and min turns that into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            figures[line.substr(0, equals)] = std::stod(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return figures;
}

// Seconds that `cat FILES > /dev/null` takes.
double time_cat(const std::vector<fs::path>& files) {
    std::vector<std::string> arguments = {"cat"};
    for (const auto& file : files) arguments.push_back(file.string());
    auto argv = argv_of(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The interval runs from before the spawn until cat has been reaped, so it includes starting
    // and ending the process, not just the reading.
    const auto started = Clock::now();
    pid_t child = 0;
    const int error = posix_spawnp(&child, "cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot run cat");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cat failed");
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// System time, because the corpus is dated against the calendar. Durations in this program use the
// steady clock, which does not jump when the system time is set.
std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The system's load average, for reading the figures of a shared machine.
std::string load_average() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr) return "unknown";
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!read) return "unknown";
    std::string load(text);
    // Cuts at the third blank: "0.52 0.58 0.59 1/467 1234" becomes "0.52 0.58 0.59", the averages
    // over 1, 5 and 15 minutes.
    const std::size_t third_blank = load.find(' ', load.find(' ', load.find(' ') + 1) + 1);
    return load.substr(0, third_blank);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `bar` is only text and `met` is computed by the caller, so changing a limit means changing both
// in the call.
void row(const char* what, const std::string& measured, const char* bar, bool met) {
    std::printf("  %-46s %-22s %-12s %s\n", what, measured.c_str(), bar, met ? "met" : "NOT met");
}

// `layout` must take exactly one double. Output longer than 63 characters is cut off.
std::string format(const char* layout, double value) {
    char text[64];
    std::snprintf(text, sizeof text, layout, value);
    return text;
}

struct Corpora {
    ambrel::bench::HomeCorpus home;
    ambrel::bench::HomeCorpus sessions;
};

// The benchmark's homes under `folder`: "home" with the large corpus, "sessions" with the many small ones.
Corpora generate(const fs::path& folder) {
    // Both corpora are dated from this one reading, however long the first takes to generate.
    const std::int64_t now_ms = wall_ms();
    // Progress goes to standard error, leaving standard output to the table.
    std::fprintf(stderr, "tracker bench: generating the corpus in %s\n", folder.c_str());
    return {ambrel::bench::generate_home(folder / "home", kCorpusBytes, now_ms),
            ambrel::bench::generate_sessions(folder / "sessions", kSessions, now_ms)};
}

int run_benchmark() {
    // Declared first and so destroyed last. The folder goes away on a normal return and also when
    // a measurement throws, since main catches the exception.
    const TempFolder folder;
    auto started = Clock::now();
    const auto [home, sessions] = generate(folder.path());
    const double generation_s = seconds_since(started);
    sync();  // the written pages go to disk now, not during the measurements

    std::fprintf(stderr, "tracker bench: measuring\n");
    double cat_s = 1e300;
    Figures scan;
    double scan_s = 1e300;
    double peak_rss_kib = 0;
    time_cat(home.recent_files);  // warms the page cache
    // Each round runs cat and then the scan, so both meet similar conditions on a busy machine.
    // Times keep the fastest round, the one least disturbed, while peak memory keeps the highest.
    for (int round = 0; round < kRounds; ++round) {
        cat_s = std::min(cat_s, time_cat(home.recent_files));
        Figures figures = run_measurement("scan", folder.path() / "home");
        peak_rss_kib = std::max(peak_rss_kib, figures["peak_rss_kib"]);
        // Takes over the whole set of figures, so the bytes, CPU time and sessions in the report
        // belong to the same run as the time.
        if (figures["seconds"] < scan_s) {
            scan_s = figures["seconds"];
            scan = figures;
        }
    }
    // These two homes do not exist yet; measure_latency creates them. Each needs its own folder,
    // because the token count it checks must come from its own history alone.
    Figures latency = run_measurement("latency", folder.path() / "latency");
    Figures latency_history = run_measurement("latency-history", folder.path() / "latency-history");
    Figures cycles = run_measurement("cycles", folder.path() / "sessions");
    Figures idle = run_measurement("idle", folder.path() / "sessions");

    const double read_gb = scan["bytes_read"] / 1e9;
    const double scan_gbps = read_gb / scan_s;
    // cat reads the recent files whole, so its rate uses their full size. The scan's rate uses the
    // bytes it really read, which can be fewer.
    const double cat_gbps = static_cast<double>(home.recent_bytes) / 1e9 / cat_s;
    // The share of one core that rescans take: 600 ms is 0.6 s, and over 120 s that makes 0.5 %.
    const double rescan_percent = 100.0 * cycles["rescan_ms"] / 1000.0 / kRescanIntervalS;
    const double steady_percent = idle["idle_cpu_percent"] + rescan_percent;
    // Divides KiB figures to give MiB: 51,200 KiB is 50 MiB.
    const double mib = 1024.0;

    std::printf("tracker benchmark: one core, warm page cache, best of %d scans\n", kRounds);
    std::printf(
        "  corpus: %.2f GB in %llu files, %.2f GB of it in %zu files modified in the last 24 h "
        "(generated in %.1f s)\n",
        static_cast<double>(home.bytes) / 1e9, static_cast<unsigned long long>(home.files),
        static_cast<double>(home.recent_bytes) / 1e9, home.recent_files.size(), generation_s);
    std::printf(
        "  first scan read %.3f GB in %.3f s, %.3f s of CPU (%.2f GB/s on CPU time), %.0f sessions; "
        "cat of the recent files: %.3f s\n",
        read_gb, scan_s, scan["cpu_seconds"], read_gb / scan["cpu_seconds"], scan["sessions"], cat_s);
    // Read once the measurements are done, so the averages look back over the minutes in which
    // they ran.
    std::printf("  load average while measuring: %s\n", load_average().c_str());
    std::printf("  %-46s %-22s %-12s %s\n", "figure", "measured", "bar", "");
    // The verdict uses the unrounded value: 0.996 GB/s prints as 1.00 but does not meet the bar.
    row("first scan: bytes read / time to publication",
        format("%.2f GB/s", scan_gbps) + format(" (cat %.2f)", cat_gbps), ">= 1 GB/s", scan_gbps >= 1.0);
    row("first scan: peak RSS", format("%.1f MiB", peak_rss_kib / mib), "< 100 MiB", peak_rss_kib / mib < 100);
    row("appended line to snapshot, median, 10 ids",
        format("%.2f ms", latency["latency_median_ms"]) + format(" (p90 %.2f)", latency["latency_p90_ms"]), "< 1 ms",
        latency["latency_median_ms"] < 1);
    row("  the same, 100,000 ids of the last day",
        format("%.2f ms", latency_history["latency_median_ms"]) +
            format(" (p90 %.2f)", latency_history["latency_p90_ms"]),
        "< 1 ms", latency_history["latency_median_ms"] < 1);
    // The larger median over the smaller, so the ratio is at least 1 whichever history was slower:
    // 0.4 ms and 0.5 ms give 1.25.
    const double latency_ratio = std::max(latency["latency_median_ms"], latency_history["latency_median_ms"]) /
                                 std::min(latency["latency_median_ms"], latency_history["latency_median_ms"]);
    row("  large history against small, medians", format("%.2f times", latency_ratio), "<= 1.5", latency_ratio <= 1.5);
    row("idle cycle, 10,000 sessions, median",
        format("%.0f us", cycles["cycle_median_us"]) + format(" (max %.0f)", cycles["cycle_max_us"]), "< 1 ms",
        cycles["cycle_median_us"] < 1000);
    row("steady CPU while nothing changes", format("%.3f %%", steady_percent), "< 0.5 %", steady_percent < 0.5);
    std::printf("    (idle cycles %.3f %%, plus a rescan of %.0f ms every 120 s: %.3f %%)\n", idle["idle_cpu_percent"],
                cycles["rescan_ms"], rescan_percent);
    row("memory after the scan, 10,000 sessions", format("%.1f MiB", idle["rss_after_scan_kib"] / mib), "< 50 MiB",
        idle["rss_after_scan_kib"] / mib < 50);
    std::printf("    (%.0f sessions from %zu files)\n", idle["sessions"], sessions.recent_files.size());
    // A missed bar shows only in the table. The exit status stays 0, so a script cannot tell from
    // it whether the bars were met.
    return 0;
}

}  // namespace

// With no arguments this is the parent that runs everything; with a mode and a folder it is one
// measurement, the form run_measurement starts. A mode can also be run by hand, where its figures
// print straight to the terminal.
int main(int argc, char** argv) {
    try {
        if (argc == 1) return run_benchmark();
        if (argc == 3) {
            const std::string mode = argv[1];
            const fs::path home = argv[2];
            if (mode == "generate")
                generate(home);
            else if (mode == "scan")
                ambrel::bench::measure_scan(home);
            else if (mode == "idle")
                ambrel::bench::measure_idle(home);
            else if (mode == "cycles")
                ambrel::bench::measure_cycles(home);
            else if (mode == "latency")
                ambrel::bench::measure_latency(home, kSmallHistoryIds);
            else if (mode == "latency-history")
                ambrel::bench::measure_latency(home, kLargeHistoryIds);
            else
                throw std::runtime_error("unknown measurement " + mode);
            return 0;
        }
        std::fprintf(stderr,
                     "usage: ambrel_tracker_bench [generate FOLDER | scan|idle|cycles|latency|latency-history HOME]\n");
        return 2;
    } catch (const std::exception& error) {
        // run_measurement redirects only standard output, so a child's message still reaches the
        // user's standard error and does not mix with the figures.
        std::fprintf(stderr, "ambrel_tracker_bench: %s\n", error.what());
        return 1;
    }
}
