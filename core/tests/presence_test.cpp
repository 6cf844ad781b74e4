// Tests of presence sampling and the evidence file: what is loaded, when saves come and what they hold.
#include "presence.h"

#include <gtest/gtest.h>

#include "evidence.h"
#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/fake_input_monitor.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// Drives PresenceSampler with a fake clock, file system and input monitor, and checks the minutes
// it adds to the engine and the evidence file it writes. One fake clock serves as both wall and
// monotonic clock, so advancing it moves the current minute and the save interval together. The
// sampler takes its start time when it is created, so the order of sampler() and clock->advance
// matters in each test. Loading is tested separately, by a table of file contents.
class PresenceTest : public testing::Test {
protected:
    PresenceTest() {
        services.files = files;
        services.wall_clock = clock;
        services.monotonic_clock = clock;
        services.input = input;
        // The last input is now, so unless a test changes this, a sample adds the current minute.
        input->set_idle(0ms);
    }

    PresenceSampler sampler(std::optional<path> evidence = kEvidence) {
        return PresenceSampler(services, std::move(evidence), clock->now());
    }
    std::int64_t minute() const { return clock->now_ms() / 60'000; }
    // Only writes that succeed count: a save refused by a read-only folder leaves this at 0.
    std::size_t writes() const { return files->atomic_writes(kEvidence); }

    static inline const path kEvidence = "/data/Kestrune/tracker/keyboard-minutes.json";
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>(1'700'000'000'000);
    // Takes a plain pointer to the clock, which therefore has to be declared first.
    std::shared_ptr<platform::FakeFileSystem> files = std::make_shared<platform::FakeFileSystem>(clock.get());
    std::shared_ptr<platform::FakeInputMonitor> input = std::make_shared<platform::FakeInputMonitor>();
    platform::Services services;
    Engine engine{.sample_input = true};
};

TEST_F(PresenceTest, TypingContinuouslySavesAboutOnceAMinuteNeverSooner) {
    auto presence = sampler();
    std::vector<std::int64_t> save_times;
    // The clock starts 20 s into minute 28,333,333, so new minutes begin at seconds 40, 100, 160
    // and 220, and the loop touches five. Saves lie more than 60 s apart from second 61 on, so the
    // fourth comes at 244 at the earliest, after the fifth minute has begun.
    for (int second = 0; second <= 250; ++second) {
        const std::size_t before = writes();
        presence.sample_and_save(engine);
        if (writes() > before) save_times.push_back(second);
        clock->advance(1s);
    }
    // The start counts as a save; 60 s after it is not yet enough.
    ASSERT_GE(save_times.size(), 4u);
    EXPECT_EQ(save_times.front(), 61);
    for (std::size_t i = 1; i < save_times.size(); ++i) EXPECT_GT(save_times[i] - save_times[i - 1], 60);
    // The file and the engine agree because no new minute begins between the last save and the end
    // of the loop.
    const auto saved = decode_evidence(*files->contents(kEvidence));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->minutes, collect_minutes(engine));
    EXPECT_EQ(saved->minutes.size(), 5u);
}

TEST_F(PresenceTest, SavedFileIsTheCompactListOfMinutes) {
    engine.presence_minutes = {-3, 28'333'000};
    auto presence = sampler();
    // The only sample is taken 81 s after the start of minute 28,333,333, so it adds 28,333,334;
    // the minute in which the sampler started is not in the list.
    clock->advance(61s);
    presence.sample_and_save(engine);
    EXPECT_EQ(*files->contents(kEvidence),
              "{\"version\":1,\"minutes\":[-3,28333000," + std::to_string(minute()) + "]}");
}

TEST_F(PresenceTest, AwayUserAddsNothingAndNothingIsWritten) {
    const std::int64_t last_input_ms = clock->now_ms();
    engine.presence_minutes.insert(minute());  // as loaded from the file
    auto presence = sampler();
    for (int second = 0; second < 600; ++second) {
        // The idle time grows with the clock, so the last input stays at one instant. Each sample
        // finds the minute already held, and with nothing new there is no save although ten
        // minutes pass.
        input->set_idle(std::chrono::milliseconds(clock->now_ms() - last_input_ms));
        presence.sample_and_save(engine);
        clock->advance(1s);
    }
    EXPECT_EQ(engine.presence_minutes.size(), 1u);
    EXPECT_EQ(writes(), 0u);
}

TEST_F(PresenceTest, PromptMinutesWaitForTheNextInputMinute) {
    input->set_idle(std::nullopt);  // no display
    auto presence = sampler();
    engine.presence_minutes.insert(minute());  // as a human prompt adds it
    // The interval has long passed, so only the lack of a new input minute holds the save back.
    clock->advance(120s);
    presence.sample_and_save(engine);
    EXPECT_EQ(writes(), 0u);
    input->set_idle(0ms);
    // At the same instant, but now with input: the sample adds a minute two later than the
    // prompt's, and the save carries both.
    presence.sample_and_save(engine);
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(decode_evidence(*files->contents(kEvidence))->minutes.size(), 2u);
}

TEST_F(PresenceTest, LastInputMinuteIsTheWallTimeLessTheIdleTime) {
    input->set_idle(90'000ms);
    // 1,699,999,910,000 ms lies in minute 28,333,331, two before the current one.
    EXPECT_EQ(last_input_minute(*input, *clock), (clock->now_ms() - 90'000) / 60'000);
    clock->set_wall_ms(30'000);  // a last input before 1970 falls in a negative minute
    // The idle time is still 90 s, so the last input falls at -60,000 ms.
    EXPECT_EQ(last_input_minute(*input, *clock), -1);
    input->set_idle(std::nullopt);
    EXPECT_EQ(last_input_minute(*input, *clock), std::nullopt);
}

TEST_F(PresenceTest, FailedSaveIsDroppedUntilTheNextNewMinute) {
    files->add_folder(kEvidence.parent_path());
    files->set_read_only(kEvidence.parent_path(), true);
    auto presence = sampler();
    presence.sample_and_save(engine);
    clock->advance(61s);
    presence.sample_and_save(engine);  // due and failing
    EXPECT_EQ(writes(), 0u);
    files->set_read_only(kEvidence.parent_path(), false);
    clock->advance(1s);
    // At second 62 this puts the last input at second 1, in minute 28,333,333, which the first
    // sample added. The failed save does not make the next sample write by itself; that takes a
    // new minute.
    input->set_idle(61'000ms);  // still the minute already held
    presence.sample_and_save(engine);
    EXPECT_EQ(writes(), 0u);  // not retried out of turn
    EXPECT_EQ(engine.presence_minutes.size(), 2u);
}

TEST_F(PresenceTest, WithoutAnEvidencePathMinutesStayInMemory) {
    auto presence = sampler(std::nullopt);
    // Samples at seconds 0, 61 and 122 fall into three different minutes, and the last two would
    // be due for a save if there were a path.
    for (int i = 0; i < 3; ++i) {
        presence.sample_and_save(engine);
        clock->advance(61s);
    }
    EXPECT_EQ(engine.presence_minutes.size(), 3u);
    EXPECT_FALSE(files->contents(kEvidence));
}

struct LoadCase {
    std::string name;
    // No value means that the file does not exist, which is a different case from an empty file.
    std::optional<std::string> content;
    std::set<std::int64_t> minutes;
};

class LoadEvidenceTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadEvidenceTest, AddsTheMinutesOfAWellFormedFileOnly) {
    platform::FakeFileSystem files;
    if (GetParam().content) files.write_file("/d/keyboard-minutes.json", *GetParam().content);
    Engine engine;
    // A minute held beforehand shows that loading adds to the set instead of replacing it, and
    // that a refused file takes nothing away.
    engine.presence_minutes.insert(5);
    load_evidence(files, "/d/keyboard-minutes.json", engine);
    std::set<std::int64_t> expected = GetParam().minutes;
    expected.insert(5);
    EXPECT_EQ(engine.presence_minutes, expected);
    if (GetParam().content) {
        EXPECT_EQ(files.contents("/d/keyboard-minutes.json"), GetParam().content);  // left untouched
    }
}

// Key order, unknown keys and another version number are accepted, as is the array form with the
// minutes as its second element. A repeated key, a fraction or a second value after the first
// makes the whole file count for nothing: with `minutes` given twice, neither 1 nor 2 is added.
INSTANTIATE_TEST_SUITE_P(Files, LoadEvidenceTest,
                         testing::Values(LoadCase{"Missing", std::nullopt, {}},
                                         LoadCase{"Object", R"({"minutes":[5,3,9],"version":1,"note":"x"})", {3, 9}},
                                         LoadCase{"Array", R"([1,[7,8]])", {7, 8}},
                                         LoadCase{"OtherVersion", R"({"version":7,"minutes":[1]})", {1}},
                                         LoadCase{"MinutesTwice", R"({"version":1,"minutes":[1],"minutes":[2]})", {}},
                                         LoadCase{"FractionMinute", R"({"version":1,"minutes":[1.5]})", {}},
                                         LoadCase{"Empty", "", {}},
                                         LoadCase{"SecondValue", R"({"version":1,"minutes":[1]} {})", {}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ambrel
