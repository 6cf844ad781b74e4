// Tests of matching changed paths to their roots and of counting the roots that exist.
#include "tracker_roots.h"

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"

namespace ambrel {
namespace {

using std::filesystem::path;

// These tests check how a changed path is matched to a transcript root and how the roots that
// exist are counted. Path containment is table-driven: rows of this type pass through a
// parameterised test. The root lookup and the count share one fixed root list, and the count runs
// on a fake file system.
struct WithinCase {
    const char* path;
    const char* folder;
    bool within;
};

class IsWithinTest : public testing::TestWithParam<WithinCase> {};

TEST_P(IsWithinTest, ComparesComponentByComponent) {
    EXPECT_EQ(is_within(GetParam().path, GetParam().folder), GetParam().within)
        << GetParam().path << " in " << GetParam().folder;
}

// Doubled and trailing slashes make no difference, and a folder is within itself. /h/projects2
// begins with the text /h/projects but differs as a component, so a plain string prefix test would
// get that row wrong.
INSTANTIATE_TEST_SUITE_P(Paths, IsWithinTest,
                         testing::Values(WithinCase{"/h/p/a.jsonl", "/h/p", true}, WithinCase{"/h/p", "/h/p", true},
                                         WithinCase{"/h/p/a.jsonl", "/h/p/", true},
                                         WithinCase{"/h//p/a.jsonl", "/h/p", true},
                                         WithinCase{"/h/projects2/a.jsonl", "/h/projects", false},
                                         WithinCase{"/h", "/h/p", false}, WithinCase{"rel/p/a.jsonl", "rel/p", true},
                                         WithinCase{"/rel/p/a.jsonl", "rel/p", false}));

// The order matters: the second root lies inside the first.
const std::vector<TranscriptRoot> kRoots = {
    {"/h/.claude/projects", AgentKind::ClaudeCode},
    {"/h/.claude/projects/team", AgentKind::Cowork},
    {"/h/.codex/sessions", AgentKind::Codex},
};

TEST(FindRoot, FirstRootInListOrderWins) {
    // The path fits the first two roots. The earlier one is returned, although the second is the
    // longer match.
    const TranscriptRoot* root = find_root(kRoots, {}, "/h/.claude/projects/team/audit.jsonl");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, AgentKind::ClaudeCode);
}

TEST(FindRoot, CanonicalPathsOfWatchedRootsComeSecond) {
    const std::vector<TranscriptRoot> watched = {{"/data/codex/sessions", AgentKind::Codex}};
    const TranscriptRoot* root = find_root(kRoots, watched, "/data/codex/sessions/2025/rollout-1.jsonl");
    ASSERT_NE(root, nullptr);
    // The entry returned is the watched one with its canonical path. A path under neither list
    // gives null, so callers must check.
    EXPECT_EQ(root->path, path("/data/codex/sessions"));
    EXPECT_EQ(find_root(kRoots, watched, "/data/other/rollout-1.jsonl"), nullptr);
}

TEST(CountExistingRoots, CountsFoldersAndLinksToFolders) {
    platform::FakeFileSystem files;
    files.add_folder("/h/.claude/projects");
    files.add_folder("/data/codex/sessions");
    files.add_symlink("/h/.codex", "/data/codex");
    // The Claude folder and the Codex folder reached through the link make 2; the team folder does
    // not exist.
    EXPECT_EQ(count_existing_roots(files, kRoots), 2u);
    files.remove("/h/.claude/projects");
    files.write_file("/h/.claude/projects", "a file, not a folder");
    EXPECT_EQ(count_existing_roots(files, kRoots), 1u);
}

}  // namespace
}  // namespace ambrel
