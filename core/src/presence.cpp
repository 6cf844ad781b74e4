// Presence minutes from keyboard and mouse input, and the evidence file's load and saves.
#include "presence.h"

#include <utility>

#include "arith.h"
#include "evidence.h"

namespace ambrel {

void load_evidence(platform::FileSystem& files, const std::filesystem::path& evidence_path, Engine& engine) {
    const auto text = files.read_file(evidence_path);
    if (!text) return;
    const auto evidence = decode_evidence(*text);
    if (!evidence) return;
    engine.presence_minutes.insert(evidence->minutes.begin(), evidence->minutes.end());
}

std::optional<std::int64_t> last_input_minute(platform::InputMonitor& input, const platform::WallClock& wall_clock) {
    const auto idle = input.time_since_last_input();
    if (!idle) return std::nullopt;
    const std::int64_t last_input_ms = saturating_sub(wall_clock.now_ms(), idle->count());
    return floor_div(last_input_ms, kMinuteMs);
}

PresenceSampler::PresenceSampler(const platform::Services& services, std::optional<std::filesystem::path> evidence_path,
                                 std::chrono::steady_clock::time_point start)
    : services_(services), evidence_path_(std::move(evidence_path)), last_save_(start) {}

void PresenceSampler::sample_and_save(Engine& engine) {
    if (const auto minute = last_input_minute(*services_.input, *services_.wall_clock)) {
        if (engine.presence_minutes.insert(*minute).second) dirty_ = true;
    }
    if (dirty_ && services_.monotonic_clock->now() - last_save_ > kEvidenceSaveInterval) save(engine);
}

void PresenceSampler::save(const Engine& engine) {
    // Written beside the file and renamed into place, so a crash or a full disk never leaves half a file.
    if (evidence_path_) {
        services_.files->write_file_atomically(*evidence_path_,
                                               encode_evidence({.version = 1, .minutes = collect_minutes(engine)}));
    }
    last_save_ = services_.monotonic_clock->now();
    dirty_ = false;
}

}  // namespace ambrel
