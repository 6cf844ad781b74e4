// The tracker benchmark's measurements, on the real Linux services.
#include "tracker_measures.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux_file_system.h"
#include "scan.h"
#include "tracker.h"
#include "tracker_loop.h"

namespace ambrel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts the bytes the tracker reads from transcripts.
class CountingFileSystem final : public platform::FileSystem {
public:
    std::optional<std::vector<platform::FolderEntry>> list_folder(const fs::path& folder) override {
        return inner_.list_folder(folder);
    }
    std::optional<platform::FileMetadata> metadata(const fs::path& path) override { return inner_.metadata(path); }
    std::optional<fs::path> canonical_path(const fs::path& path) override { return inner_.canonical_path(path); }
    std::unique_ptr<platform::ReadableFile> open_for_reading(const fs::path& path) override {
        auto file = inner_.open_for_reading(path);
        if (!file) return nullptr;
        // The handle adds to this object's counter by reference, so the file system must outlive
        // the files it opened.
        return std::make_unique<CountingFile>(std::move(file), bytes_read_);
    }
    // Passes straight through: only reads on handles from open_for_reading enter the count, not
    // files read whole here.
    std::optional<std::string> read_file(const fs::path& path) override { return inner_.read_file(path); }
    bool write_file_atomically(const fs::path& path, std::string_view content) override {
        return inner_.write_file_atomically(path, content);
    }

    std::uint64_t bytes_read() const { return bytes_read_; }

private:
    class CountingFile final : public platform::ReadableFile {
    public:
        CountingFile(std::unique_ptr<platform::ReadableFile> inner, std::atomic<std::uint64_t>& count)
            : inner_(std::move(inner)), count_(count) {}
        std::size_t read_at(std::uint64_t position, std::span<char> into) override {
            const std::size_t got = inner_->read_at(position, into);
            // Adds what the read returned, not the size of the buffer, so a short read at the end
            // of a file counts correctly.
            count_ += got;
            return got;
        }

    private:
        std::unique_ptr<platform::ReadableFile> inner_;
        std::atomic<std::uint64_t>& count_;
    };

    platform::LinuxFileSystem inner_;
    // Atomic because the tracker reads files on its own thread while the measuring thread asks for
    // the total.
    std::atomic<std::uint64_t> bytes_read_{0};
};

// Keeps this process, and every thread it starts later, on one core.
void pin_to_one_core() {
    // Picks the lowest-numbered CPU the process may use, which respects limits set by a container
    // or taskset. New threads inherit the mask of the thread that creates them, so the
    // measurements call this before they create the tracker. If the mask cannot be read, the
    // process simply stays unpinned.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

// A field of /proc/self/status in KiB. The kernel's own peak (VmHWM) belongs to this program alone, while
// getrusage's carries over what the parent held when it started this process.
long status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // `field` includes the colon, as in "VmHWM:". std::stol skips the blanks after it and
        // stops before the "kB" unit. A field that is not found gives -1.
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    }
    return -1;
}

// User plus system time of all threads since the process started, so it covers the tracker's
// thread too. For an interval, take the difference of two calls.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The desktop program's options for `home`, the evidence file kept beside the corpus.
TrackerOptions desktop_options(const fs::path& home) {
    return TrackerOptions{.home = home, .data_dir = home / ".config" / "Kestrune" / "tracker", .sample_input = true};
}

// Publications as they arrive, for a thread that waits for one.
class Publications {
public:
    // The returned callback holds `this`, so the Publications object must outlive the tracker that
    // calls it. The measurements declare it before the tracker, which makes it the later one to be
    // destroyed.
    SnapshotCallback callback() {
        return [this](const ActivitySnapshot& snapshot) {
            {
                const std::lock_guard lock(mutex_);
                last_ = snapshot;
                // Set under the same lock as last_, so a waiting thread gets the arrival time of
                // the very snapshot it checked. The time is taken after the copy, so copying the
                // snapshot is part of the measured latency.
                at_ = Clock::now();
                ++count_;
            }
            arrived_.notify_all();
        };
    }
    // Waits until a publication satisfies `wanted`; returns when it arrived.
    template <typename Wanted>
    Clock::time_point wait(Wanted wanted) {
        std::unique_lock lock(mutex_);
        // A publication that came before the call counts too, so there is no race between starting
        // the tracker and waiting. Only the latest snapshot is kept, so `wanted` should describe a
        // state that lasts and not one that the next publication may replace. After 60 seconds
        // without a match the exception fails the measurement.
        if (!arrived_.wait_for(lock, 60s, [&] { return count_ > 0 && wanted(last_); })) {
            throw std::runtime_error("no publication came");
        }
        return at_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    ActivitySnapshot last_;
    Clock::time_point at_;
    int count_ = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: index 20 of 40. `values` must
    // not be empty.
    return values[values.size() / 2];
}

}  // namespace

void measure_scan(const fs::path& home) {
    pin_to_one_core();
    auto files = std::make_shared<CountingFileSystem>();
    // Only the file system is replaced; the other services stay the system's own.
    platform::Services services = platform::system_services();
    services.files = files;
    Publications publications;
    auto tracker = tracker_new(desktop_options(home), publications.callback(), services);
    // The clock starts after tracker_new, so the figure covers the time from tracker_start to the
    // first publication and leaves out construction.
    const auto started = Clock::now();
    tracker_start(*tracker);
    const auto published = publications.wait([](const ActivitySnapshot&) { return true; });
    const double seconds = std::chrono::duration<double>(published - started).count();
    // Read right after the wait, before the snapshot and the printing add to it. It counts from
    // process start, so it also holds the setup before the clock started.
    const double cpu = cpu_seconds();
    const auto snapshot = tracker_snapshot(*tracker);
    std::printf("bytes_read=%llu\nseconds=%.6f\ncpu_seconds=%.6f\npeak_rss_kib=%ld\nsessions=%u\n",
                static_cast<unsigned long long>(files->bytes_read()), seconds, cpu, status_kib("VmHWM:"),
                snapshot->sessions);
    tracker_stop(*tracker);
}

void measure_idle(const fs::path& home) {
    pin_to_one_core();
    Publications publications;
    auto tracker = tracker_new(desktop_options(home), publications.callback());
    tracker_start(*tracker);
    publications.wait([](const ActivitySnapshot&) { return true; });
    // Lets work that follows the first publication finish, so it falls outside the CPU interval
    // below.
    std::this_thread::sleep_for(2s);
    const long rss = status_kib("VmRSS:");
    const auto snapshot = tracker_snapshot(*tracker);
    const double cpu_before = cpu_seconds();
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(10s);
    // The main thread sleeps through the interval, so nearly all of this is the tracker's own
    // work. With 0.02 s of CPU in 10 s, the printed figure is 0.2 %.
    const double cpu = cpu_seconds() - cpu_before;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    std::printf("sessions=%u\nrss_after_scan_kib=%ld\nidle_cpu_percent=%.4f\n", snapshot->sessions, rss,
                100.0 * cpu / wall);
    tracker_stop(*tracker);
}

void measure_cycles(const fs::path& home) {
    pin_to_one_core();
    const platform::Services services = platform::system_services();
    // Builds the context a tracker thread would get, but the loop is then driven from this thread,
    // so each cycle can be timed on its own.
    ThreadStart start = prepare_thread(desktop_options(home), std::make_shared<const SnapshotCallback>(),
                                       std::make_shared<PublishedSlot>(), std::make_shared<KindCountsSlot>(), services);
    TrackerLoop loop(start.context);
    // Spaced as in the running loop, so each cycle finds its data as cold as it would be there.
    std::vector<double> cycles;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(250ms);
        const auto begun = Clock::now();
        loop.cycle({});
        cycles.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begun).count());
    }

    // A rescan over the same sessions, all known and unchanged, as the loop runs one every two minutes.
    IngestContext io(*services.files);
    // An engine and watch list apart from the loop's own. The first scan below fills them untimed;
    // only the second, which finds every session already there, is timed.
    Engine engine;
    WatchedRoots watched;
    const auto& roots = start.context.roots;
    scan_roots(io, *services.wall_clock, roots, nullptr, engine, watched, /*initial=*/true);
    const auto begun = Clock::now();
    scan_roots(io, *services.wall_clock, roots, nullptr, engine, watched, /*initial=*/false);
    const double rescan_ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
    std::printf("sessions=%zu\ncycle_median_us=%.1f\ncycle_max_us=%.1f\nrescan_ms=%.1f\n",
                loop.engine().sessions.size(), median(cycles), *std::max_element(cycles.begin(), cycles.end()),
                rescan_ms);
}

namespace {

// `count` message ids with output tokens, their times spread over the last 23 hours, in files of at most 10,000
// lines (each under the size that starts the catch-up search, so the first scan reads them all).
void write_history(const fs::path& folder, std::size_t count) {
    fs::create_directories(folder);
    const std::int64_t now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    constexpr std::size_t kLinesPerFile = 10'000;
    // 100,000 ids make ten files, history-0.jsonl to history-9.jsonl; 10 ids make one.
    for (std::size_t first = 0; first < count; first += kLinesPerFile) {
        std::ofstream file(folder / ("history-" + std::to_string(first / kLinesPerFile) + ".jsonl"));
        for (std::size_t i = first; i < std::min(count, first + kLinesPerFile); ++i) {
            // Starts 82,800,000 ms (23 hours) back and adds less than 82,000,000, so the newest
            // line is still over 13 minutes old and none lies in the future. With 10 ids the lines
            // are 8,200,000 ms apart.
            const std::int64_t ms = now_ms - 82'800'000 + static_cast<std::int64_t>(i * 82'000'000 / count);
            const time_t seconds = static_cast<time_t>(ms / 1000);
            tm parts{};
            // UTC, to match the Z that ends the written timestamp.
            gmtime_r(&seconds, &parts);
            char time[32];
            std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &parts);
            file
                << R"({"type":"assistant","timestamp":")" << time << R"(Z","message":{"id":"msg_history)" << i
                << R"(","model":"claude-sonnet-4","stop_reason":"tool_use","usage":{"output_tokens":3}},"requestId":"req_)"
                << i << "\"}\n";
        }
    }
}

}  // namespace

void measure_latency(const fs::path& home, std::size_t history_ids) {
    const fs::path transcript = home / ".claude" / "projects" / "-home-dev-src-latency" / "session.jsonl";
    // The session file exists, empty, before the tracker starts. The first scan therefore finds
    // it, and it adds no tokens to the baseline taken below.
    fs::create_directories(transcript.parent_path());
    { std::ofstream(transcript) << ""; }
    write_history(home / ".claude" / "projects" / "-home-dev-src-history", history_ids);
    TrackerOptions options{.home = home};
    Publications publications;
    auto tracker = tracker_new(options, publications.callback());
    tracker_start(*tracker);
    publications.wait([](const ActivitySnapshot&) { return true; });
    const std::uint64_t history_tokens = tracker_snapshot(*tracker)->counted_tokens;
    // Each history line carries 3 output tokens, so 10 ids must give 30. Without the full
    // baseline, the exact totals awaited below would never come and the wait would time out.
    if (history_tokens != 3 * history_ids) throw std::runtime_error("the history was not read whole");

    // Opened once, so opening is not part of any latency. Each line goes out in a single write at
    // the end of the file.
    const int fd = ::open(transcript.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::vector<double> latencies;
    for (int i = 1; i <= 50; ++i) {
        const std::string line =
            R"({"type":"assistant","message":{"id":"msg_latency)" + std::to_string(i) +
            R"(","model":"claude-sonnet-4","stop_reason":"tool_use","usage":{"output_tokens":10}}})"
            "\n";
        const auto written = Clock::now();
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("write");
        // Each line has a new message id and 10 tokens: after a history of 30, the first append
        // must bring 40 and the second 50. Exact equality works because the next line is written
        // only after this total has been seen.
        const std::uint64_t expected = history_tokens + 10ULL * static_cast<std::uint64_t>(i);
        const auto seen = publications.wait([&](const ActivitySnapshot& s) { return s.counted_tokens == expected; });
        // A reader that asks for the snapshot once the callback has run must already see the new
        // total; otherwise the measured time would be too favourable.
        if (tracker_snapshot(*tracker)->counted_tokens != expected)
            throw std::runtime_error("snapshot behind callback");
        latencies.push_back(std::chrono::duration<double, std::milli>(seen - written).count());
        std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
    std::sort(latencies.begin(), latencies.end());
    // With 50 samples the p90 is index 45, the 46th smallest. seen_outputs is computed from the
    // input, one id per history line and one per append, not read from the tracker.
    std::printf("latency_median_ms=%.3f\nlatency_p90_ms=%.3f\nlatency_max_ms=%.3f\nseen_outputs=%zu\n",
                median(latencies), latencies[latencies.size() * 9 / 10], latencies.back(), history_ids + 50);
    tracker_stop(*tracker);
}

}  // namespace ambrel::bench
