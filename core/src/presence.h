// Presence minutes from keyboard and mouse input, and the evidence file that keeps them across restarts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine.h"
#include "platform/services.h"

namespace ambrel {

inline constexpr std::chrono::seconds kEvidenceSaveInterval{60};

// Adds the minutes of the evidence file to `presence_minutes`; a file that is missing, unreadable or not exactly
// in the evidence format adds nothing and is left as it is.
void load_evidence(platform::FileSystem& files, const std::filesystem::path& evidence_path, Engine& engine);

// The Unix minute of the last keyboard or mouse input; none when the query fails.
std::optional<std::int64_t> last_input_minute(platform::InputMonitor& input, const platform::WallClock& wall_clock);

// The tracker loop's input sampling and the timing of the evidence file's saves. Tracker thread only.
class PresenceSampler {
public:
    // `evidence_path` none keeps the minutes in memory only. `last_save` starts at `start`.
    PresenceSampler(const platform::Services& services, std::optional<std::filesystem::path> evidence_path,
                    std::chrono::steady_clock::time_point start);

    // Adds the minute of the last input and, when a new minute came since the last save and more than the save
    // interval has passed, writes the whole set to the evidence file. Failures are dropped silently.
    void sample_and_save(Engine& engine);

private:
    void save(const Engine& engine);

    const platform::Services& services_;
    std::optional<std::filesystem::path> evidence_path_;
    std::chrono::steady_clock::time_point last_save_;
    bool dirty_ = false;
};

}  // namespace ambrel
