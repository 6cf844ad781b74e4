// Generates a home folder of agent transcripts for the tracker benchmark. Lines come from the parse benchmark's
// corpora; each file copies a run of them with its own times written into the lines and, for Claude Code, message
// ids made unique to the copy, so the de-duplication sees as many messages as real files would hold.
#include "home_corpus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "corpus.h"

namespace ambrel::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::size_t kPoolBytes = 64 * 1024 * 1024;
constexpr std::size_t kFlushBytes = 8 * 1024 * 1024;
constexpr std::string_view kTimestampKey = "\"timestamp\":\"";
constexpr std::size_t kTimestampChars = 24;  // 2025-06-01T12:00:00.000Z
constexpr std::string_view kMessageIdKey = "\"id\":\"msg_01";

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // A standard normal draw.
    double normal() {
        const double u1 = std::max(static_cast<double>(next() >> 11) / 9007199254740992.0, 1e-12);
        const double u2 = static_cast<double>(next() >> 11) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t state_;
};

struct Pool {
    std::vector<std::string> lines;
    std::vector<std::size_t> starts;  // where a file may begin: the start of a session
};

struct FilePlan {
    fs::path path;
    const Pool* pool = nullptr;
    std::size_t first_line = 0;
    std::uint64_t bytes = 0;
    std::int64_t first_ms = 0;
    std::int64_t last_ms = 0;
    std::uint64_t copy = 0;  // makes this file's message ids its own
};

// Files begin at a person's prompt.
Pool claude_pool(std::size_t bytes, unsigned seed, bool sidechain) {
    Pool pool{claude_corpus(bytes, seed, sidechain), {}};
    for (std::size_t i = 0; i < pool.lines.size(); ++i) {
        if (pool.lines[i].find(R"("role":"user","content":")") != std::string::npos) pool.starts.push_back(i);
    }
    return pool;
}

Pool codex_pool() {
    Pool pool{codex_corpus(kPoolBytes, 12), {}};
    for (std::size_t i = 0; i < pool.lines.size(); ++i) {
        if (pool.lines[i].find(R"("type":"session_meta")") != std::string::npos) pool.starts.push_back(i);
    }
    return pool;
}

std::string format_time(std::int64_t ms, const char* layout) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, layout, &parts);
    return text;
}

void put_time(char* at, std::int64_t ms) {
    char text[kTimestampChars + 8];
    std::snprintf(text, sizeof text, "%s.%03dZ", format_time(ms, "%Y-%m-%dT%H:%M:%S").c_str(),
                  static_cast<int>(ms % 1000));
    std::memcpy(at, text, kTimestampChars);
}

void put_copy_tag(char* at, std::uint64_t copy) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 6; ++i) at[i] = kAlphabet[(copy >> (6 * i)) & 63];
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) throw std::runtime_error("cannot write the benchmark corpus");
        done += static_cast<std::size_t>(put);
    }
}

// Copies pool lines from the plan's first line on until the file holds its bytes (lines longer than half of them
// left out); each line's first time runs
// evenly from the plan's first to its last time. The file's modification time is its last line's.
void write_transcript(const FilePlan& plan) {
    fs::create_directories(plan.path.parent_path());
    const int fd = ::open(plan.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + plan.path.string());
    const auto& lines = plan.pool->lines;
    std::string buffer;
    buffer.reserve(kFlushBytes + (1 << 20));
    std::uint64_t written = 0;
    for (std::size_t i = plan.first_line; written < plan.bytes; i = (i + 1) % lines.size()) {
        const std::string& line = lines[i];
        if (line.size() > plan.bytes / 2) continue;  // a small session holds no megabyte results
        const std::size_t at = buffer.size();
        buffer += line;
        buffer += '\n';
        const auto fraction = static_cast<double>(written) / static_cast<double>(plan.bytes);
        const auto time_ms =
            plan.first_ms + static_cast<std::int64_t>(fraction * static_cast<double>(plan.last_ms - plan.first_ms));
        if (const std::size_t key = line.find(kTimestampKey); key != std::string::npos) {
            put_time(buffer.data() + at + key + kTimestampKey.size(), time_ms);
        }
        if (const std::size_t key = line.find(kMessageIdKey); key != std::string::npos) {
            put_copy_tag(buffer.data() + at + key + kMessageIdKey.size(), plan.copy);
        }
        written += line.size() + 1;
        if (buffer.size() >= kFlushBytes) {
            write_all(fd, buffer);
            buffer.clear();
        }
    }
    write_all(fd, buffer);
    const timespec times[2] = {{plan.last_ms / 1000, (plan.last_ms % 1000) * 1'000'000},
                               {plan.last_ms / 1000, (plan.last_ms % 1000) * 1'000'000}};
    futimens(fd, times);
    ::close(fd);
}

void write_all_plans(const std::vector<FilePlan>& plans) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < plans.size(); i = next++) write_transcript(plans[i]);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) workers.emplace_back(work);
    for (auto& worker : workers) worker.join();
}

std::string session_name(Random& random) {
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(random.next() & 0xffffffff),
                  static_cast<unsigned long long>(random.next() & 0xffff),
                  static_cast<unsigned long long>(random.next() & 0xffff),
                  static_cast<unsigned long long>(random.next() & 0xffffffffffff));
    return text;
}

class Planner {
public:
    Planner(const fs::path& home, std::int64_t now_ms) : home_(home), now_ms_(now_ms) {}

    void claude(const Pool& pool, std::uint64_t bytes, std::int64_t first_ms, std::int64_t last_ms, int project) {
        add(pool, project_folder(project) / (session_name(random_) + ".jsonl"), bytes, first_ms, last_ms);
    }

    // A sub-agent's session, in the folder of the session that started it.
    void subagent(const Pool& pool, std::uint64_t bytes, std::int64_t first_ms, std::int64_t last_ms, int project) {
        const fs::path folder = project_folder(project) / session_name(random_) / "subagents";
        add(pool, folder / ("agent-" + session_name(random_).substr(0, 8) + ".jsonl"), bytes, first_ms, last_ms);
    }

    void codex(const Pool& pool, std::uint64_t bytes, std::int64_t first_ms, std::int64_t last_ms) {
        const fs::path folder = home_ / ".codex" / "sessions" / format_time(first_ms, "%Y/%m/%d");
        const std::string name =
            "rollout-" + format_time(first_ms, "%Y-%m-%dT%H-%M-%S-") + session_name(random_) + ".jsonl";
        add(pool, folder / name, bytes, first_ms, last_ms);
    }

    // A time range for a file: recent ones end in the last day, old ones days before.
    std::pair<std::int64_t, std::int64_t> range(bool recent) {
        const std::int64_t first = recent ? now_ms_ - random_.between(kHourMs, 23 * kHourMs)
                                          : now_ms_ - random_.between(2 * kDayMs, 30 * kDayMs);
        const std::int64_t last = std::min(now_ms_ - kMinuteMs, first + random_.between(10 * kMinuteMs, 4 * kHourMs));
        return {first, last};
    }

    Random& random() { return random_; }
    const std::vector<FilePlan>& plans() const { return plans_; }

private:
    fs::path project_folder(int project) const {
        return home_ / ".claude" / "projects" / ("-home-dev-src-project" + std::to_string(project));
    }

    void add(const Pool& pool, fs::path path, std::uint64_t bytes, std::int64_t first_ms, std::int64_t last_ms) {
        const std::size_t first_line = pool.starts[random_.next() % pool.starts.size()];
        plans_.push_back({std::move(path), &pool, first_line, bytes, first_ms, last_ms, plans_.size() + 1});
    }

    fs::path home_;
    std::int64_t now_ms_;
    Random random_{20260101};
    std::vector<FilePlan> plans_;
};

HomeCorpus summary(const std::vector<FilePlan>& plans, std::int64_t now_ms) {
    HomeCorpus corpus;
    for (const auto& plan : plans) {
        const auto size = fs::file_size(plan.path);
        ++corpus.files;
        corpus.bytes += size;
        if (plan.last_ms > now_ms - kDayMs) {
            corpus.recent_files.push_back(plan.path);
            corpus.recent_bytes += size;
        }
    }
    return corpus;
}

}  // namespace

HomeCorpus generate_home(const fs::path& home, std::uint64_t total_bytes, std::int64_t now_ms) {
    const Pool claude = claude_pool(kPoolBytes, 11, false);
    const Pool subagents = claude_pool(kPoolBytes / 4, 13, true);
    const Pool codex = codex_pool();
    Planner planner(home, now_ms);
    const std::uint64_t mib = 1024 * 1024;

    // Long-running sessions over the last three days, of which a first scan reads only the last day: three of
    // Claude Code (48 MiB) and one of Codex (32 MiB).
    for (int i = 0; i < 3; ++i) planner.claude(claude, 48 * mib, now_ms - 3 * kDayMs, now_ms - 2 * kMinuteMs, i);
    planner.codex(codex, 32 * mib, now_ms - 3 * kDayMs, now_ms - 3 * kMinuteMs);
    std::uint64_t claude_recent = total_bytes * 3 / 10;
    claude_recent -= std::min(claude_recent, 3 * 48 * mib);
    std::uint64_t codex_recent = total_bytes * 2 / 10;
    codex_recent -= std::min(codex_recent, 32 * mib);

    enum class Kind { Claude, Subagent, Codex };
    struct Share {
        Kind kind;
        bool recent;
        std::uint64_t bytes;
    };
    const Share shares[] = {{Kind::Claude, true, claude_recent * 9 / 10},
                            {Kind::Subagent, true, claude_recent / 10},
                            {Kind::Claude, false, total_bytes * 27 / 100},
                            {Kind::Subagent, false, total_bytes * 3 / 100},
                            {Kind::Codex, true, codex_recent},
                            {Kind::Codex, false, total_bytes * 2 / 10}};
    for (const Share& share : shares) {
        for (std::uint64_t left = share.bytes; left > 0;) {
            // File sizes are log-normal too: most sessions are small, a few are large.
            const double median = share.kind == Kind::Subagent ? 0.3 * mib : 1.2 * mib;
            const auto drawn = static_cast<std::uint64_t>(median * std::exp(1.1 * planner.random().normal()));
            const std::uint64_t bytes =
                std::min<std::uint64_t>(left, std::clamp<std::uint64_t>(drawn, 8 * 1024, 24 * mib));
            const auto [first, last] = planner.range(share.recent);
            const int project = static_cast<int>(planner.random().between(0, 11));
            switch (share.kind) {
                case Kind::Claude: planner.claude(claude, bytes, first, last, project); break;
                case Kind::Subagent: planner.subagent(subagents, bytes, first, last, project); break;
                case Kind::Codex: planner.codex(codex, bytes, first, last); break;
            }
            left -= bytes;
        }
    }
    write_all_plans(planner.plans());
    return summary(planner.plans(), now_ms);
}

HomeCorpus generate_sessions(const fs::path& home, std::size_t count, std::int64_t now_ms) {
    const Pool claude = claude_pool(kPoolBytes / 8, 11, false);
    Planner planner(home, now_ms);
    for (std::size_t i = 0; i < count; ++i) {
        const auto [first, last] = planner.range(/*recent=*/true);
        planner.claude(claude, 4'000, first, last, static_cast<int>(i % 100));
    }
    write_all_plans(planner.plans());
    return summary(planner.plans(), now_ms);
}

}  // namespace ambrel::bench
