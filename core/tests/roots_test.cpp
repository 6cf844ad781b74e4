// Tests of the transcript roots, the file-name rules and session keys.
#include "roots.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "printable.h"

namespace ambrel {
namespace {

using std::filesystem::path;

// Checks the path rules behind the search for transcripts: which folders are searched, which file
// names count and when two files belong to the same session. transcript_roots turns options into
// an ordered list of folders with their agent kind, and most of its tests compare that list whole,
// so order matters. The kind then selects the name rule in is_transcript_file and the form of the
// key from session_key. The tests create none of the paths they use.
TEST(TranscriptRoots, DefaultsUnderHome) {
    TrackerOptions options{.home = "/home/u"};
    EXPECT_EQ(transcript_roots(options), (std::vector<TranscriptRoot>{
                                             {"/home/u/.claude/projects", AgentKind::ClaudeCode},
                                             {"/home/u/.config/claude/projects", AgentKind::ClaudeCode},
                                             {"/home/u/.codex/sessions", AgentKind::Codex},
                                             {"/home/u/.codex/archived_sessions", AgentKind::Codex},
                                         }));
}

TEST(TranscriptRoots, ExtraClaudeFoldersAreTrimmedAndDeduplicated) {
    // Split at the commas, the list has eight entries. The blank one is dropped, and trimming
    // covers tabs and the Unicode em space and no-break space as well as plain spaces. Doubled or
    // trailing slashes do not make a folder new, so just /data/a and /data/b remain beside the
    // defaults.
    TrackerOptions options{
        .home = "/home/u",
        .claude_config_dirs =
            " /data/a\t, "
            ",/data/b,\xe2\x80\x83/data/a\xc2\xa0,/home/u/.claude,/home/u//.config/claude,/home/u/.claude/,/data/b//",
        .codex_home = "/codex",
        .cowork_dir = "/cowork",
    };
    // Extra Claude folders come after the defaults, then Cowork, then Codex. codex_home replaces
    // the .codex folder under home, and cowork_dir is used as it is, without a subfolder.
    EXPECT_EQ(transcript_roots(options), (std::vector<TranscriptRoot>{
                                             {"/home/u/.claude/projects", AgentKind::ClaudeCode},
                                             {"/home/u/.config/claude/projects", AgentKind::ClaudeCode},
                                             {"/data/a/projects", AgentKind::ClaudeCode},
                                             {"/data/b/projects", AgentKind::ClaudeCode},
                                             {"/cowork", AgentKind::Cowork},
                                             {"/codex/sessions", AgentKind::Codex},
                                             {"/codex/archived_sessions", AgentKind::Codex},
                                         }));
}

TEST(TranscriptRoots, ExtraFoldersAreTakenUnchanged) {
    // Neither the tilde is expanded nor the relative path made absolute; only the projects
    // subfolder is appended.
    TrackerOptions options{.home = "/h", .claude_config_dirs = "~/x,rel"};
    auto roots = transcript_roots(options);
    // Two Claude defaults, two extras and two Codex folders. The assertion guards the indexing
    // below.
    ASSERT_EQ(roots.size(), 6u);
    EXPECT_EQ(roots[2].path, path("~/x/projects"));
    EXPECT_EQ(roots[3].path, path("rel/projects"));
}

TEST(TranscriptRoots, DisabledKindsAreDropped) {
    TrackerOptions options{.home = "/h", .disabled_kinds = {AgentKind::Codex}, .cowork_dir = "/c"};
    EXPECT_EQ(transcript_roots(options), (std::vector<TranscriptRoot>{
                                             {"/h/.claude/projects", AgentKind::ClaudeCode},
                                             {"/h/.config/claude/projects", AgentKind::ClaudeCode},
                                             {"/c", AgentKind::Cowork},
                                         }));
    // Replaces the earlier choice instead of adding to it. The two Codex folders come back, and
    // Cowork is dropped although cowork_dir is still set.
    options.disabled_kinds = {AgentKind::ClaudeCode, AgentKind::Cowork};
    EXPECT_EQ(transcript_roots(options).size(), 2u);
}

TEST(TranscriptRoots, EmptyHomeGivesRelativeRoots) {
    // Without a cowork_dir there is no Cowork root, which leaves two Claude and two Codex folders.
    auto roots = transcript_roots(TrackerOptions{});
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[0].path, path(".claude/projects"));
    EXPECT_EQ(roots[3].path, path(".codex/archived_sessions"));
    EXPECT_TRUE(roots[0].path.is_relative());
}

struct NameCase {
    std::string path;
    AgentKind kind;
    bool passes;
    // GoogleTest finds this friend by argument-dependent lookup when it prints a parameter. The
    // kind is shown as a number, which also works for values without an enumerator.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << printable(c.path) << " as kind " << int(c.kind); }
};

class TranscriptFileTest : public testing::TestWithParam<NameCase> {};

TEST_P(TranscriptFileTest, FollowsTheKindsRule) {
    EXPECT_EQ(is_transcript_file(GetParam().path, GetParam().kind), GetParam().passes) << GetParam().path;
}

// The suffix is compared as text and with its case: a file named just .jsonl passes, though
// std::filesystem sees no extension in it. A trailing slash leaves an empty file name, which
// fails. Cowork accepts one exact name, while Codex needs prefix and suffix but nothing between
// them. For the out-of-range kind 7, both cases give the result the Codex rule would give.
INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptFileTest,
    testing::Values(
        NameCase{"/p/x.jsonl", AgentKind::ClaudeCode, true}, NameCase{"/p/.jsonl", AgentKind::ClaudeCode, true},
        NameCase{"/p/x.JSONL", AgentKind::ClaudeCode, false}, NameCase{"/p/x.json", AgentKind::ClaudeCode, false},
        NameCase{"/p/x.jsonl/", AgentKind::ClaudeCode, false}, NameCase{"/", AgentKind::ClaudeCode, false},
        NameCase{"/p/audit.jsonl", AgentKind::Cowork, true}, NameCase{"/p/Audit.jsonl", AgentKind::Cowork, false},
        NameCase{"/p/x.jsonl", AgentKind::Cowork, false}, NameCase{"/s/2025/rollout-1.jsonl", AgentKind::Codex, true},
        NameCase{"rollout-.jsonl", AgentKind::Codex, true}, NameCase{"/s/Rollout-1.jsonl", AgentKind::Codex, false},
        NameCase{"/s/rollout-1.JSONL", AgentKind::Codex, false},
        NameCase{"/s/rollout-1.jsonl.bak", AgentKind::Codex, false}, NameCase{"/s/x.jsonl", AgentKind::Codex, false},
        NameCase{"/s/rollout-1.jsonl", static_cast<AgentKind>(7), true},
        NameCase{"/s/x.jsonl", static_cast<AgentKind>(7), false}));

// A name that is not valid Unicode: a byte that begins no UTF-8 character on Linux, a lone surrogate on Windows.
path with_name_not_unicode(const path& folder) {
#ifdef _WIN32
    return folder / std::wstring(L"\xD800.jsonl");
#else
    // The dot is not a hex digit, so the escape ends after ff and the name is that single byte
    // plus the suffix.
    return folder / "\xff.jsonl";
#endif
}

TEST(TranscriptFile, ANameThatIsNotUnicodeNeverPasses) {
    // The suffix is correct, so for ClaudeCode the encoding alone decides. The other two kinds
    // would refuse this name anyway.
    for (const AgentKind kind : {AgentKind::ClaudeCode, AgentKind::Cowork, AgentKind::Codex}) {
        EXPECT_FALSE(is_transcript_file(with_name_not_unicode("/p"), kind)) << int(kind);
    }
}

TEST(SessionKey, CodexFilesAreKeyedByName) {
    SessionKey live = session_key("/h/.codex/sessions/2025/06/rollout-1.jsonl", AgentKind::Codex);
    SessionKey archived = session_key("/h/.codex/archived_sessions/rollout-1.jsonl", AgentKind::Codex);
    // The folder plays no part in a Codex key, so a rollout found under both roots is one session.
    EXPECT_EQ(live, archived);
    EXPECT_EQ(live, (SessionKey{SessionKey::Name{"rollout-1.jsonl"}}));
    // Equal keys must have equal hashes, or unordered containers would treat them as different.
    EXPECT_EQ(std::hash<SessionKey>{}(live), std::hash<SessionKey>{}(archived));
    // A path ending in a slash has no file name, so the key falls back to the whole path.
    EXPECT_EQ(session_key("/h/.codex/sessions/", AgentKind::Codex),
              (SessionKey{SessionKey::Path{"/h/.codex/sessions/"}}));
}

TEST(SessionKey, OtherFilesAreKeyedByPathComponents) {
    SessionKey a = session_key("/p/a/x.jsonl", AgentKind::ClaudeCode);
    // The doubled slash changes the text but not the components, so both the comparison and the
    // hash have to ignore it.
    SessionKey same = session_key("/p//a/x.jsonl", AgentKind::ClaudeCode);
    EXPECT_EQ(a, same);
    EXPECT_EQ(std::hash<SessionKey>{}(a), std::hash<SessionKey>{}(same));
    EXPECT_NE(a, session_key("/p/b/x.jsonl", AgentKind::ClaudeCode));
    // Accepted Cowork files all share the name audit.jsonl; the folder is what keeps their
    // sessions apart.
    EXPECT_NE(session_key("/p/audit.jsonl", AgentKind::Cowork), session_key("/q/audit.jsonl", AgentKind::Cowork));
    // A name key never equals a path key, even with the same text.
    EXPECT_NE((SessionKey{SessionKey::Path{"rollout-1.jsonl"}}), (SessionKey{SessionKey::Name{"rollout-1.jsonl"}}));
}

TEST(SessionKey, WorksAsAMapKey) {
    std::unordered_set<SessionKey> keys;
    // The first two inserts meet in one path key and the last two in one name key, so four inserts
    // leave two entries.
    keys.insert(session_key("/p//a/x.jsonl", AgentKind::ClaudeCode));
    keys.insert(session_key("/p/a/x.jsonl", AgentKind::ClaudeCode));
    keys.insert(session_key("/s/rollout-1.jsonl", AgentKind::Codex));
    keys.insert(session_key("/t/rollout-1.jsonl", AgentKind::Codex));
    EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace ambrel
