// Test helper: transcript lines of both formats, each with its line feed, and times as the agents write them.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ambrel::testing_lines {

// Unix ms as "2025-06-01T12:00:00.000Z".
inline std::string iso_time(std::int64_t ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(ms)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

// A Claude Code assistant line that is still working (stop reason tool_use) and carries `tokens` output tokens
// under the message id; without an id its whole count is new each time it is read.
inline std::string claude_output(std::int64_t ms, const std::string& message_id, std::uint64_t tokens,
                                 const std::string& model = "claude-test") {
    const std::string request_id = message_id.empty() ? "" : R"("requestId":"req-)" + message_id + R"(",)";
    const std::string id = message_id.empty() ? "" : R"("id":")" + message_id + R"(",)";
    return R"({"type":"assistant","timestamp":")" + iso_time(ms) + R"(","entrypoint":"cli",)" + request_id +
           R"("message":{)" + id + R"("model":")" + model + R"(","stop_reason":"tool_use","usage":{"output_tokens":)" +
           std::to_string(tokens) + "}}}\n";
}

// A Claude Code prompt typed by a person, its text lengthened by `padding` bytes.
inline std::string claude_prompt(std::int64_t ms, std::size_t padding = 0) {
    return R"({"type":"user","timestamp":")" + iso_time(ms) +
           R"(","entrypoint":"cli","message":{"role":"user","content":"go on)" + std::string(padding, '.') + "\"}}\n";
}

// A Codex session meta line; a fork names its parent and its own start.
inline std::string codex_meta(std::int64_t ms, bool fork = false) {
    const std::string parent = fork ? R"(,"forked_from_id":"parent-1")" : "";
    return R"({"timestamp":")" + iso_time(ms) + R"(","type":"session_meta","payload":{"timestamp":")" + iso_time(ms) +
           R"(","originator":"codex_cli")" + parent + "}}\n";
}

// A Codex token count with the rollout's cumulative output total and the last turn's output.
inline std::string codex_tokens(std::int64_t ms, std::uint64_t total, std::uint64_t last) {
    return R"({"timestamp":")" + iso_time(ms) +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"output_tokens":)" +
           std::to_string(total) + R"(},"last_token_usage":{"output_tokens":)" + std::to_string(last) + "}}}}\n";
}

// A Codex task start at Unix seconds, which ends a fork's replay once at or after the fork's start.
inline std::string codex_task_started(std::int64_t ms) {
    return R"({"timestamp":")" + iso_time(ms) +
           R"(","type":"event_msg","payload":{"type":"task_started","started_at":)" + std::to_string(ms / 1000) +
           "}}\n";
}

}  // namespace ambrel::testing_lines
