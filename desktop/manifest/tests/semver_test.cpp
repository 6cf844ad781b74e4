// Semantic versions: what parses, and which of two is newer.
#include <gtest/gtest.h>

#include "semver.h"

namespace ambrel::manifest {
namespace {

// Tests SemVer::parse and compare with lists of version texts. Accepted texts must come back
// unchanged from to_string, and rejected ones must give an empty result. The second test walks a
// rising list and compares neighbours in both directions.
TEST(SemVer, ParsesOnlyStrictVersions) {
    // The last entry is 2^64 - 1, the largest 64-bit number; one more is in the invalid list and
    // must be refused, not wrapped to 0. A lone 0 is a fine identifier, but "01" is not.
    const char* valid[] = {"0.3.9",
                           "1.0.0",
                           "10.20.30",
                           "1.0.0-alpha",
                           "1.0.0-alpha.1",
                           "1.0.0-0.3.7",
                           "1.0.0-x-y-z.--",
                           "1.0.0+20130313144700",
                           "1.0.0-beta+exp.sha.5114f85",
                           "18446744073709551615.0.0"};
    for (const char* text : valid) {
        auto version = SemVer::parse(text);
        ASSERT_TRUE(version) << text;
        EXPECT_EQ(version->to_string(), text);
    }
    const char* invalid[] = {"",           "1",      "1.2",        "1.2.3.4", "v1.2.3",  " 1.2.3",
                             "1.2.3 ",     "01.2.3", "1.02.3",     "1.2.03",  "1.2.3-",  "1.2.3-01",
                             "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.-3",  "1.2.3-é", "18446744073709551616.0.0",
                             "a.b.c",      "1.2.3\n"};
    for (const char* text : invalid) EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
}

TEST(SemVer, PrecedenceFollowsTheRules) {
    // Each is lower than the next.
    const char* ascending[] = {"0.3.9",      "0.3.10",       "0.4.0-alpha",   "0.4.0-alpha.1", "0.4.0-alpha.beta",
                               "0.4.0-beta", "0.4.0-beta.2", "0.4.0-beta.11", "0.4.0-rc.1",    "0.4.0",
                               "0.10.0",     "1.0.0"};
    // Neighbours differ by one rule each: 9 is below 10 as a number, "alpha" below the longer
    // "alpha.1", a number below a word, and "rc.1" below the plain release.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        // The results are dereferenced unchecked, so each text in the list must be a valid
        // version.
        auto a = *SemVer::parse(ascending[i]);
        auto b = *SemVer::parse(ascending[i + 1]);
        EXPECT_EQ(compare(a, b), std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare(b, a), std::strong_ordering::greater) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata does not count, so versions with different texts can compare as equal.
    EXPECT_EQ(compare(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")), std::strong_ordering::equal);
    EXPECT_EQ(compare(*SemVer::parse("1.0.0"), *SemVer::parse("1.0.0")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace ambrel::manifest
