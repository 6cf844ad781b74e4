// The catch-up search: a halving search on line times for where the last day of a large transcript begins.
#include "ingest_catch_up.h"

#include <algorithm>
#include <string_view>

#include "arith.h"
#include "ingest_window.h"
#include "parse.h"
#include "text.h"

namespace ambrel {
namespace {

constexpr std::string_view kTimestampKey = "\"timestamp\":\"";
constexpr std::size_t kTimestampValueBytes = 40;
constexpr std::size_t kSmallProbeBytes = 262'144;  // 256 KiB
constexpr std::size_t kLargeProbeBytes = 4'194'304;
constexpr std::size_t kFirstLineBytes = 65'536;
constexpr std::size_t kFirstLineLimitBytes = 4'194'304;
constexpr std::int64_t kScoreWindowMs = 86'400'000;

// The time after the line's first timestamp key, when it parses.
std::optional<std::int64_t> line_timestamp(std::string_view line) {
    if (line.size() < kTimestampKey.size()) return std::nullopt;
    const std::size_t key = line.find(kTimestampKey);
    if (key == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(key + kTimestampKey.size());
    value = value.substr(0, std::min(value.find('"'), kTimestampValueBytes));
    if (!is_valid_utf8(value)) return std::nullopt;
    return parse_timestamp_ms(value);
}

}  // namespace

std::optional<ProbeHit> probe_time(platform::ReadableFile& file, std::uint64_t position, std::uint64_t end,
                                   std::size_t window) {
    const WindowBytes bytes = read_window(file, position, window);
    const std::string_view view = bytes.view();
    // The bytes up to the first line feed belong to a line that started before `position`.
    std::size_t start = view.find('\n');
    if (start == std::string_view::npos) return std::nullopt;
    for (++start; position + start < end;) {
        const std::size_t feed = view.find('\n', start);
        if (feed == std::string_view::npos) return std::nullopt;
        if (auto time = line_timestamp(view.substr(start, feed - start))) return ProbeHit{*time, position + start};
        start = feed + 1;
    }
    return std::nullopt;
}

std::uint64_t find_catch_up_start(platform::ReadableFile& file, std::uint64_t size, std::int64_t target_ms) {
    std::uint64_t lo = 0;
    std::uint64_t hi = size;
    while (hi - lo > kCatchUpSpanBytes) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        auto hit = probe_time(file, mid, hi, kSmallProbeBytes);
        if (!hit) hit = probe_time(file, mid, hi, kLargeProbeBytes);
        if (hit && hit->time_ms < target_ms) {
            lo = hit->line_start;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::optional<std::string> read_first_line(platform::ReadableFile& file) {
    for (std::size_t window = kFirstLineBytes;; window *= 4) {
        const WindowBytes bytes = read_window(file, 0, window);
        const std::string_view view = bytes.view();
        const std::size_t feed = view.find('\n');
        if (feed != std::string_view::npos) return std::string(view.substr(0, feed));
        if (view.size() < window || window >= kFirstLineLimitBytes) return std::nullopt;
    }
}

void catch_up(platform::ReadableFile& file, Engine& engine, const SessionKey& key, SessionState& session,
              std::uint64_t size, std::int64_t now_ms) {
    const std::int64_t window_minutes = std::max<std::int64_t>(engine.presence_window_minutes, 15);
    const std::int64_t target_ms = saturating_sub(saturating_sub(now_ms, window_minutes * 60'000), kScoreWindowMs);
    const std::uint64_t start = find_catch_up_start(file, size, target_ms);
    if (start == 0) return;

    std::optional<ActivityRecord> first_record;
    if (session.kind == AgentKind::Codex) {
        // The first line names the session's originator and whether it is a fork replaying its parent.
        if (auto line = read_first_line(file); line && is_valid_utf8(*line)) {
            first_record = parse_codex_line(*line, session.codex);
        }
        // A fork that began before the target has replayed its parent's history in the part that is skipped.
        auto& fork_start_s = session.codex.codex_fork_start_s;
        std::int64_t fork_start_ms = 0;
        if (fork_start_s && (__builtin_mul_overflow(*fork_start_s, 1000, &fork_start_ms) ? *fork_start_s < 0
                                                                                         : fork_start_ms < target_ms)) {
            fork_start_s.reset();
        }
    }
    session.offset = start;
    if (first_record) merge_record(engine, key, *first_record, now_ms);
}

}  // namespace ambrel
