// Tests of splitting reads into lines: partial lines across reads, empty lines, the line limit.
#include "ingest_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ambrel {
namespace {

// Feeds byte chunks to take_lines and checks which lines come out and what is carried to the next
// read. The struct holds that carried state, the unfinished line and the flag for a line being
// given up, so a test must use one instance for its whole sequence of reads.
struct Split {
    std::vector<std::string> lines;
    std::string partial;
    bool skip = false;

    void take(std::string_view bytes) {
        // Copies the line into a string, so the later checks do not depend on how long the view
        // stays valid.
        take_lines(bytes, partial, skip, [&](std::string_view line) { lines.emplace_back(line); });
    }
};

struct SplitCase {
    std::string name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::string partial;
};

class TakeLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(TakeLinesTest, GivesCompleteLinesInOrder) {
    Split split;
    for (const auto& read : GetParam().reads) split.take(read);
    EXPECT_EQ(split.lines, GetParam().lines);
    EXPECT_EQ(split.partial, GetParam().partial);
    EXPECT_FALSE(split.skip);
}

// Splitting works on bytes: the three bytes of one UTF-8 character may arrive in two reads and are
// joined unharmed. Empty lines are dropped.
INSTANTIATE_TEST_SUITE_P(
    Reads, TakeLinesTest,
    testing::Values(SplitCase{"WholeLines", {"a\nb\n"}, {"a", "b"}, ""}, SplitCase{"PartialKept", {"a\nb"}, {"a"}, "b"},
                    SplitCase{"PartialCompletedLater", {"{\"x\":", "1}\n"}, {"{\"x\":1}"}, ""},
                    SplitCase{"PartialOverThreeReads", {"ab", "cd", "e\nf"}, {"abcde"}, "f"},
                    SplitCase{"EmptyLinesDropped", {"\n\na\n\n"}, {"a"}, ""},
                    SplitCase{"CharacterSplitBetweenReads", {"\xe2\x82", "\xac\n"}, {"\xe2\x82\xac"}, ""},
                    SplitCase{"LastLineFeedAtTheEnd", {"a\nb\n", "c\n"}, {"a", "b", "c"}, ""},
                    SplitCase{"NoLineFeedYet", {"abc"}, {}, "abc"}),
    [](const auto& info) { return info.param.name; });

TEST(TakeLines, LongLineIsGivenUpAndTheNextLineRead) {
    // 40 MiB without a line feed, arriving in 8 MiB reads, then the rest of the line and one more.
    Split split;
    const std::string chunk(8 * 1024 * 1024, 'x');
    for (int i = 0; i < 5; ++i) split.take(chunk);
    EXPECT_TRUE(split.skip);
    // The bytes of a line given up are not kept, so memory stays bounded however long it grows.
    EXPECT_TRUE(split.partial.empty());
    // The first line feed ends the abandoned line and clears the flag; reading resumes with
    // "next".
    split.take("tail of the long line\nnext\n");
    EXPECT_EQ(split.lines, std::vector<std::string>{"next"});
    EXPECT_FALSE(split.skip);
}

TEST(TakeLines, LineJustAtTheLimitIsKept) {
    Split split;
    split.take(std::string(kLineLimitBytes - 1, 'y'));
    // The line feed does not count: limit - 1 bytes plus this one make exactly the limit.
    split.take("y\n");
    ASSERT_EQ(split.lines.size(), 1u);
    EXPECT_EQ(split.lines[0].size(), kLineLimitBytes);
    EXPECT_FALSE(split.skip);
}

TEST(TakeLines, LineOneByteOverTheLimitIsDropped) {
    Split split;
    split.take(std::string(kLineLimitBytes, 'y'));
    EXPECT_FALSE(split.skip);  // still within the limit while incomplete
    // This byte takes the line to the limit plus one, so it is dropped, while "z" in the same read
    // survives.
    split.take("y\nz\n");
    EXPECT_EQ(split.lines, std::vector<std::string>{"z"});
}

}  // namespace
}  // namespace ambrel
