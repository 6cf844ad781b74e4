// The FileSystem contract, checked on the Linux file system in a real temporary folder and on the fake alike,
// so that tests written against the fake hold on Linux.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"
#include "platform/linux_file_system.h"
#include "temp_folder.h"

namespace ambrel::platform {
namespace {

using std::filesystem::path;

// Sets up entries on the real file system.
struct LinuxWorld {
    testing::TempFolder temp;
    LinuxFileSystem files;

    path root() const { return temp.path(); }
    void folder(const path& p) { std::filesystem::create_directories(p); }
    void write(const path& p, std::string_view content) {
        // The stream is a temporary, destroyed at the end of the statement, so the content is
        // flushed and the file closed before the test reads it.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    }
    void append(const path& p, std::string_view content) {
        std::ofstream(p, std::ios::binary | std::ios::app) << content;
    }
    void truncate(const path& p, std::uint64_t size) { std::filesystem::resize_file(p, size); }
    void symlink(const path& link, const path& target) { std::filesystem::create_symlink(target, link); }
    // A fatal assertion returns from this function only, and needs it to return void; the test
    // that called it goes on.
    void special(const path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }
    void remove(const path& p) { std::filesystem::remove_all(p); }
    void set_modified_ms(const path& p, std::int64_t ms) {
        // Splits milliseconds into seconds and nanoseconds: 1'700'000'000'123 becomes
        // 1'700'000'000 s and 123'000'000 ns. The access time is left alone. A time before 1970
        // must be a whole number of seconds, because the remainder takes the sign of ms and
        // negative nanoseconds are not accepted.
        const timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1'000'000}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
};

// Sets up the same entries on the fake.
struct FakeWorld {
    FakeFileSystem files;

    // Just a name inside the fake; no such folder is needed on the machine that runs the tests.
    path root() const { return "/home/user/work"; }
    void folder(const path& p) { files.add_folder(p); }
    void write(const path& p, std::string_view content) { files.write_file(p, content); }
    void append(const path& p, std::string_view content) { files.append_file(p, content); }
    void truncate(const path& p, std::uint64_t size) { files.truncate_file(p, size); }
    void symlink(const path& link, const path& target) { files.add_symlink(link, target); }
    void special(const path& p) { files.add_special_file(p); }
    void remove(const path& p) { files.remove(p); }
    void set_modified_ms(const path& p, std::int64_t ms) { files.set_modified_ms(p, ms); }
};

// root/
//   a.jsonl          "hello"
//   sub/x.jsonl      "x"
//   file-link    ->  a.jsonl
//   folder-link  ->  sub
//   dangling     ->  missing
//   loop         ->  loop
//   pipe.jsonl       a FIFO
template <typename World>
class FileSystemContract : public ::testing::Test {
protected:
    // Builds the tree drawn above, seven entries directly under the root, a number that the atomic
    // write test relies on. Link targets are relative, so they resolve from the folder that holds
    // the link and not from the working directory.
    void SetUp() override {
        world.folder(root / "sub");
        world.write(root / "a.jsonl", "hello");
        world.write(root / "sub" / "x.jsonl", "x");
        world.symlink(root / "file-link", "a.jsonl");
        world.symlink(root / "folder-link", "sub");
        world.symlink(root / "dangling", "missing");
        world.symlink(root / "loop", "loop");
        world.special(root / "pipe.jsonl");
    }

    FileSystem& files() { return world.files; }

    // Must stay above root, which is initialized from it: members are constructed in the order of
    // their declaration.
    World world;
    const path root = world.root();
};

using Worlds = ::testing::Types<LinuxWorld, FakeWorld>;
// Gives the two instantiations readable names in the test output in place of type indices.
class WorldNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, LinuxWorld> ? "Linux" : "Fake";
    }
};
TYPED_TEST_SUITE(FileSystemContract, Worlds, WorldNames);

// Listings come in no fixed order, so they are compared as maps keyed by name. A name listed twice
// would collapse into one entry here.
std::map<std::string, EntryKind> by_name(const std::vector<FolderEntry>& entries) {
    std::map<std::string, EntryKind> kinds;
    for (const auto& entry : entries) kinds[entry.name] = entry.kind;
    return kinds;
}

TYPED_TEST(FileSystemContract, ListingReportsEachKindWithoutFollowingLinks) {
    // The fixture is a template, so its members are found only through this->, here and in the
    // tests below.
    const auto entries = this->files().list_folder(this->root);
    ASSERT_TRUE(entries);
    const std::map<std::string, EntryKind> expected = {
        {"a.jsonl", EntryKind::regular},     {"sub", EntryKind::folder},       {"file-link", EntryKind::symlink},
        {"folder-link", EntryKind::symlink}, {"dangling", EntryKind::symlink}, {"loop", EntryKind::symlink},
        {"pipe.jsonl", EntryKind::other},
    };
    // The whole map is compared, so an extra entry such as "." or ".." would fail the test too.
    EXPECT_EQ(by_name(*entries), expected);
}

// Links are left unresolved as entries of a listing, but the path given to the call is resolved:
// folder-link lists the contents of sub.
TYPED_TEST(FileSystemContract, ListingFollowsALinkThatNamesTheFolderItself) {
    const auto through_link = this->files().list_folder(this->root / "folder-link");
    ASSERT_TRUE(through_link);
    EXPECT_EQ(by_name(*through_link), (std::map<std::string, EntryKind>{{"x.jsonl", EntryKind::regular}}));

    for (const char* not_a_folder : {"missing", "a.jsonl", "dangling", "pipe.jsonl"}) {
        EXPECT_FALSE(this->files().list_folder(this->root / not_a_folder)) << not_a_folder;
    }
}

TYPED_TEST(FileSystemContract, MetadataFollowsLinks) {
    struct Case {
        const char* name;
        std::optional<EntryKind> kind;  // nothing: the query fails
        std::uint64_t size;
    };
    const Case cases[] = {
        {"a.jsonl", EntryKind::regular, 5},  {"file-link", EntryKind::regular, 5},
        {"sub", EntryKind::folder, 0},       {"folder-link", EntryKind::folder, 0},
        {"pipe.jsonl", EntryKind::other, 0}, {"dangling", std::nullopt, 0},
        {"loop", std::nullopt, 0},           {"missing", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto metadata = this->files().metadata(this->root / c.name);
        // Fatal, because the lines below read both optionals; past this check either both hold a
        // value or neither does.
        ASSERT_EQ(metadata.has_value(), c.kind.has_value()) << c.name;
        if (!metadata) continue;
        EXPECT_EQ(metadata->kind, *c.kind) << c.name;
        // Sizes are compared for regular files only. What a folder reports as its size depends on
        // the file system, so the zeros in those rows are placeholders.
        if (metadata->is_regular()) {
            EXPECT_EQ(metadata->size, c.size) << c.name;
        }
    }
}

TYPED_TEST(FileSystemContract, ModificationTimeIsInUnixMillisecondsAndZeroBefore1970) {
    this->world.set_modified_ms(this->root / "a.jsonl", 1'700'000'000'123);
    // Read through the link, which shows that the time is the target's and that the milliseconds
    // are not rounded away.
    EXPECT_EQ(this->files().metadata(this->root / "file-link")->modified_ms, 1'700'000'000'123);

    this->world.set_modified_ms(this->root / "a.jsonl", -86'400'000);
    EXPECT_EQ(this->files().metadata(this->root / "a.jsonl")->modified_ms, 0);
}

TYPED_TEST(FileSystemContract, CanonicalPathResolvesLinksAndDots) {
    // The temporary folder may itself be reached through a link, so expected paths are built on
    // the canonical root and not on root.
    const auto base = this->files().canonical_path(this->root);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->is_absolute());
    EXPECT_EQ(this->files().canonical_path(this->root / "folder-link" / "x.jsonl"), *base / "sub" / "x.jsonl");
    EXPECT_EQ(this->files().canonical_path(this->root / "sub" / ".." / "file-link"), *base / "a.jsonl");
    EXPECT_EQ(this->files().canonical_path(this->root / "folder-link"), *base / "sub");
    // Each component has to exist: a missing last name fails just like a broken link or a link
    // that leads back to itself.
    for (const char* unresolvable : {"missing", "dangling", "loop", "sub/missing"}) {
        EXPECT_FALSE(this->files().canonical_path(this->root / unresolvable)) << unresolvable;
    }
    EXPECT_FALSE(this->files().canonical_path(""));
}

TYPED_TEST(FileSystemContract, OpensOnlyRegularFilesAndNeverBlocksOnAFifo) {
    EXPECT_TRUE(this->files().open_for_reading(this->root / "a.jsonl"));
    EXPECT_TRUE(this->files().open_for_reading(this->root / "file-link"));
    // A FIFO opened for reading would wait for a writer; it must be refused at once.
    for (const char* refused : {"pipe.jsonl", "sub", "folder-link", "dangling", "missing"}) {
        // Linux lets a folder be opened for reading, so a successful open is not enough and the
        // kind has to be checked as well. Links are judged by their target: file-link opens and
        // folder-link is refused.
        EXPECT_FALSE(this->files().open_for_reading(this->root / refused)) << refused;
        EXPECT_FALSE(this->files().read_file(this->root / refused)) << refused;
    }
}

TYPED_TEST(FileSystemContract, PositionedReadsStopAtTheEnd) {
    this->world.write(this->root / "digits", "0123456789");
    const auto file = this->files().open_for_reading(this->root / "digits");
    ASSERT_TRUE(file);
    std::string buffer(4, '-');  // one buffer, reused by every read
    // The buffer's size sets the most that is read, and the return value says how much of it is
    // new. Cutting to that length matters because the buffer is reused: after read(8) only its
    // first two characters belong to the result.
    const auto read = [&](std::uint64_t position) { return buffer.substr(0, file->read_at(position, buffer)); };
    EXPECT_EQ(read(0), "0123");
    EXPECT_EQ(read(3), "3456");
    EXPECT_EQ(read(8), "89");
    // Reading at the end or far past it is no error and returns 0 bytes.
    EXPECT_EQ(read(10), "");
    EXPECT_EQ(read(1'000'000), "");
}

TYPED_TEST(FileSystemContract, AnOpenFileSeesTruncationAndAppendsAtOnce) {
    const path transcript = this->root / "a.jsonl";
    const auto file = this->files().open_for_reading(transcript);
    ASSERT_TRUE(file);
    std::string buffer(16, '-');

    // The handle must not remember the size from opening. With 2 of 5 bytes left, a read at 0
    // gives "he", and position 4, valid before, is now past the end.
    this->world.truncate(transcript, 2);
    EXPECT_EQ(buffer.substr(0, file->read_at(0, buffer)), "he");
    EXPECT_EQ(file->read_at(4, buffer), 0u);

    // Ten bytes after the remaining two make 12, which the 16-byte buffer holds in one read.
    this->world.append(transcript, "llo, again");
    EXPECT_EQ(buffer.substr(0, file->read_at(0, buffer)), "hello, again");
    EXPECT_EQ(this->files().metadata(transcript)->size, 12u);
}

// On Linux a removed file lives on until its last descriptor is closed, and the fake has to match
// that. Only a new open by path fails.
TYPED_TEST(FileSystemContract, AnOpenFileStaysReadableAfterItsPathIsRemoved) {
    const auto file = this->files().open_for_reading(this->root / "a.jsonl");
    ASSERT_TRUE(file);
    this->world.remove(this->root / "a.jsonl");
    std::string buffer(16, '-');
    EXPECT_EQ(buffer.substr(0, file->read_at(0, buffer)), "hello");
    EXPECT_FALSE(this->files().open_for_reading(this->root / "a.jsonl"));
}

TYPED_TEST(FileSystemContract, AtomicWriteCreatesFoldersAndLeavesOnlyTheFile) {
    const path folder = this->root / "data" / "tracker";
    const path target = folder / "keyboard-minutes.json";
    ASSERT_TRUE(this->files().write_file_atomically(target, R"({"version":1,"minutes":[1,2,3]})"));
    // The second content is shorter than the first, so any rest of the old text left behind it
    // would show in the comparison.
    ASSERT_TRUE(this->files().write_file_atomically(target, R"({"version":1,"minutes":[]})"));

    EXPECT_EQ(this->files().read_file(target), R"({"version":1,"minutes":[]})");
    const auto entries = this->files().list_folder(folder);
    ASSERT_TRUE(entries);
    // A single entry proves that no temporary file remains beside the target after either write.
    EXPECT_EQ(by_name(*entries), (std::map<std::string, EntryKind>{{"keyboard-minutes.json", EntryKind::regular}}));
}

TYPED_TEST(FileSystemContract, AtomicWriteFailsWithoutTouchingWhatIsThere) {
    // A folder cannot be replaced by a file, and no folder can be made under a file.
    EXPECT_FALSE(this->files().write_file_atomically(this->root / "sub", "{}"));
    EXPECT_FALSE(this->files().write_file_atomically(this->root / "a.jsonl" / "inner.json", "{}"));

    EXPECT_EQ(this->files().read_file(this->root / "a.jsonl"), "hello");
    EXPECT_EQ(this->files().read_file(this->root / "sub" / "x.jsonl"), "x");
    // The seven entries from SetUp. A leftover from the failed write to sub would be an eighth if
    // it lay beside its target.
    EXPECT_EQ(this->files().list_folder(this->root)->size(), 7u);  // no temporary file left behind
}

}  // namespace
}  // namespace ambrel::platform
