// Parse throughput of the Claude Code and Codex line parsers on one core, over generated corpora.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "corpus.h"
#include "parse.h"

namespace {

using Clock = std::chrono::steady_clock;

// 64 MiB is 67,108,864 bytes, and report divides by a million, so a corpus of exactly this size
// prints as 67.1 MB.
constexpr std::size_t kCorpusBytes = 64 * 1024 * 1024;
constexpr int kRounds = 5;
// A fixed present time for the Claude Code parser, so its input does not change with the day the
// benchmark runs.
constexpr std::int64_t kNowMs = 1748779200000;

struct Result {
    // Starts above any real duration, so the first round always replaces it.
    double best_seconds = 1e300;
    std::size_t records = 0;
    std::uint64_t tokens = 0;
};

// Parses every line as one file read once (fresh parser state per round); keeps the best round.
template <typename ParseLine>
Result measure(const std::vector<std::string>& lines, ParseLine parse_line) {
    Result result;
    for (int round = 0; round < kRounds; ++round) {
        std::size_t records = 0;
        std::uint64_t tokens = 0;
        auto start = Clock::now();
        // The parser object outlives the round, so its state is emptied here to give each round
        // the same start. The clock is already running, so the clearing counts as part of the
        // round.
        parse_line.reset();
        for (const auto& line : lines) {
            if (auto record = parse_line(line)) {
                ++records;
                // The sums end up in the printed report, which also keeps the compiler from
                // dropping the parsing as unused work.
                tokens += record->output_tokens;
            }
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.best_seconds = std::min(result.best_seconds, seconds);
        result.records = records;
        result.tokens = tokens;
    }
    return result;
}

struct ClaudeParser {
    ambrel::SeenOutputs seen;
    void reset() { seen.clear(); }
    std::optional<ambrel::ActivityRecord> operator()(const std::string& line) {
        return ambrel::parse_claude_line(line, seen, kNowMs);
    }
};

struct CodexParser {
    ambrel::CodexFields codex;
    void reset() { codex = {}; }
    std::optional<ambrel::ActivityRecord> operator()(const std::string& line) {
        return ambrel::parse_codex_line(line, codex);
    }
};

void report(const char* name, const std::vector<std::string>& lines, const Result& result) {
    std::size_t bytes = 0;
    // Line sizes only: newlines are not in the strings, so they count neither here nor in the
    // MB/s.
    for (const auto& line : lines) bytes += line.size();
    double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("%-12s %7zu lines  %6.1f MB  %7zu records  %10llu tokens  %7.0f MB/s\n", name, lines.size(), megabytes,
                result.records, static_cast<unsigned long long>(result.tokens), megabytes / result.best_seconds);
}

}  // namespace

int main() {
    auto claude = ambrel::bench::claude_corpus(kCorpusBytes, 1);
    auto codex = ambrel::bench::codex_corpus(kCorpusBytes, 2);
    std::printf("parse throughput, one thread, best of %d rounds\n", kRounds);
    report("claude-code", claude, measure(claude, ClaudeParser{}));
    report("codex", codex, measure(codex, CodexParser{}));
    return 0;
}
