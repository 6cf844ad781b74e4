// The Windows file system against real folders: entry kinds from attributes and reparse tags, reads that share
// the file with a writer, renamer and deleter, metadata, canonical paths and the atomic write.
#include "platform/win32_file_system.h"

#include <windows.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/win32_handle.h"
#include "temp_folder.h"

namespace ambrel::platform {
namespace {

using std::filesystem::path;

// Checks the kind given to listed entries from a plain table, then runs Win32FileSystem on a small
// real tree that the fixture builds anew for each test. The fixture's helpers call the Win32 API
// directly, so that appends, truncations and timestamps come from outside the class under test.
// Their effects are then observed through `files`, largely by way of `read` and `listing`.
constexpr std::uint32_t kSymlinkTag = 0xA000000C;     // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t kMountPointTag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT: a junction
constexpr std::uint32_t kCloudTag = 0x9000001A;       // IO_REPARSE_TAG_CLOUD_6: a cloud placeholder
constexpr std::uint32_t kDedupTag = 0x80000013;       // IO_REPARSE_TAG_DEDUP: no name surrogate

TEST(Win32EntryKind, LinksAndJunctionsAreNeverFoldersAndOtherReparsePointsAreWhatTheyHold) {
    struct Case {
        const char* what;
        DWORD attributes;
        std::uint32_t tag;
        EntryKind kind;
    };
    // Windows marks name surrogates, tags that stand for another path, with bit 0x20000000.
    // 0xA000000C and 0xA0000003 have it and count as links; 0x9000001A and 0x80000013 lack it, so
    // the directory attribute decides. A reparse point with tag 0 is expected as a link although
    // the bit is missing, and a tag without the reparse attribute is ignored.
    const Case cases[] = {
        {"file", FILE_ATTRIBUTE_ARCHIVE, 0, EntryKind::regular},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, 0, EntryKind::folder},
        {"symbolic link to a file", FILE_ATTRIBUTE_REPARSE_POINT, kSymlinkTag, EntryKind::symlink},
        {"symbolic link to a folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kSymlinkTag,
         EntryKind::symlink},
        {"junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kMountPointTag, EntryKind::symlink},
        {"cloud placeholder file", FILE_ATTRIBUTE_REPARSE_POINT | 0x0040'0000 /* recall on data access */, kCloudTag,
         EntryKind::regular},
        {"cloud placeholder folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kCloudTag,
         EntryKind::folder},
        {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT, kDedupTag, EntryKind::regular},
        {"reparse point of unknown tag", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0,
         EntryKind::symlink},
        {"tag without the reparse attribute", FILE_ATTRIBUTE_DIRECTORY, kSymlinkTag, EntryKind::folder},
        {"device", FILE_ATTRIBUTE_DEVICE, 0, EntryKind::other},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_of_listed_entry(c.attributes, c.tag), c.kind) << c.what;
}

class Win32FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "sub");
        // The tests count on these five bytes for their offsets and sizes.
        write(root / "a.jsonl", "hello");
        write(root / "sub" / "x.jsonl", "x");
    }

    static void write(const path& p, std::string_view content) {
        // The stream is a temporary that closes at the end of the statement, so the content is
        // written out and no handle is left to disturb the sharing tests. Binary mode keeps the
        // bytes as given.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    }

    // A handle such as an agent keeps while it appends: writing, with others allowed to read only.
    static UniqueHandle open_as_writer(const path& p) {
        // Windows checks sharing in both directions: this handle has write access, so a later
        // reader gets in only if its own open allows FILE_SHARE_WRITE.
        return UniqueHandle(CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    static bool append(HANDLE writer, std::string_view text) {
        DWORD put = 0;
        // Moves to the end on each call, because truncate leaves the pointer of the same handle
        // elsewhere. Without a high half passed in, INVALID_SET_FILE_POINTER means failure.
        return SetFilePointer(writer, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
               WriteFile(writer, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
    }
    static bool truncate(HANDLE writer, LONG size) {
        // SetEndOfFile cuts at the current pointer, so the move has to come first.
        return SetFilePointer(writer, size, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(writer);
    }
    static void set_modified_ms(const path& p, std::int64_t ms) {
        const UniqueHandle file(CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(file);
        // FILETIME counts steps of 100 ns from 1601, 10,000 to a millisecond; the constant is the
        // distance from 1601 to 1970. The sum is signed, so times before 1970 work: -86,400,000 ms
        // gives 116,443,872,000,000,000 steps.
        const std::uint64_t steps = static_cast<std::uint64_t>(ms * 10'000 + 116'444'736'000'000'000LL);
        const FILETIME time{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
        ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
    }
    std::string read(ReadableFile& file, std::uint64_t position) {
        // Reads at most 64 bytes. The dashes make a returned count that is larger than what was
        // really read show up in the comparison.
        std::string buffer(64, '-');
        return buffer.substr(0, file.read_at(position, buffer));
    }
    std::map<std::string, EntryKind> listing(const path& folder) {
        // Sorted by name, so the comparisons do not depend on the order in which the system lists
        // entries.
        std::map<std::string, EntryKind> kinds;
        const auto entries = files.list_folder(folder);
        for (const auto& entry : entries.value()) kinds[entry.name] = entry.kind;
        return kinds;
    }

    // Declared before `root`, which is initialized from its path, and destroyed after the other
    // members.
    testing::TempFolder temp;
    const path root = temp.path();
    Win32FileSystem files;
};

TEST_F(Win32FileSystemTest, ListingGivesNamesAsUtf8ThatLeadBackToTheirFiles) {
    const std::string name = "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.jsonl";  // "café-日本.jsonl"
    // A path takes char8_t text as UTF-8 on every platform, while the encoding of plain char text
    // is up to the platform.
    write(root / std::filesystem::path(std::u8string(name.begin(), name.end())), "unicode");

    EXPECT_EQ(listing(root),
              (std::map<std::string, EntryKind>{
                  {"a.jsonl", EntryKind::regular}, {"sub", EntryKind::folder}, {name, EntryKind::regular}}));
    EXPECT_EQ(files.read_file(entry_path(root, {name, EntryKind::regular})), "unicode");
    // A trailing separator names the same folder; what is no folder cannot be listed.
    EXPECT_EQ(listing(root / "sub" / ""), (std::map<std::string, EntryKind>{{"x.jsonl", EntryKind::regular}}));
    // The empty path is among them: it must not stand for the current folder.
    for (const path& refused : {root / "missing", root / "a.jsonl", path()}) {
        EXPECT_FALSE(files.list_folder(refused)) << refused;
    }
}

TEST_F(Win32FileSystemTest, ReadsGoOnWhileAWriterAppendsAndTruncates) {
    // Stays open to the end of the test, so the reader below is opened next to it and sees changes
    // made through another handle.
    const UniqueHandle writer = open_as_writer(root / "a.jsonl");
    ASSERT_TRUE(writer);
    const auto file = files.open_for_reading(root / "a.jsonl");
    ASSERT_TRUE(file) << "a file held open for writing must still open for reading";
    EXPECT_EQ(read(*file, 0), "hello");
    EXPECT_EQ(read(*file, 3), "lo");

    ASSERT_TRUE(append(writer.get(), ", again"));
    // The five old bytes and seven new ones make twelve, so a read from 5 gives exactly the
    // appended text, through a reader opened before the append.
    EXPECT_EQ(read(*file, 5), ", again");
    ASSERT_TRUE(truncate(writer.get(), 2));
    EXPECT_EQ(read(*file, 0), "he");
    // With two bytes left, position 5 lies past the end. That is an empty read, not an error, and
    // so is a position far beyond 32 bits.
    EXPECT_EQ(read(*file, 5), "");
    EXPECT_EQ(read(*file, 1'000'000'000'000), "");
    EXPECT_EQ(files.metadata(root / "a.jsonl")->size, 2u);
}

TEST_F(Win32FileSystemTest, AnOpenFileLetsOthersRenameAndDeleteIt) {
    const auto file = files.open_for_reading(root / "a.jsonl");
    ASSERT_TRUE(file);
    // Windows permits a rename or a delete while a file is open only if the open handles share
    // delete access, so this fails if the reader does not grant FILE_SHARE_DELETE.
    ASSERT_TRUE(MoveFileExW((root / "a.jsonl").c_str(), (root / "b.jsonl").c_str(), 0)) << GetLastError();
    EXPECT_EQ(read(*file, 0), "hello");
    ASSERT_TRUE(DeleteFileW((root / "b.jsonl").c_str())) << GetLastError();
    // The name is given up, but the data lives on until the last handle closes.
    EXPECT_EQ(read(*file, 0), "hello");
}

TEST_F(Win32FileSystemTest, OpensOnlyRegularFilesAndNeverADevice) {
    // Opening a device ("NUL", a pipe, a serial port) could wait; it is refused before any open.
    for (const path& refused : {root / "sub", root / "missing", root / "a.jsonl" / "inner", path("NUL"), path("COM1"),
                                path(L"\\\\.\\pipe\\ambrel-none")}) {
        EXPECT_FALSE(files.open_for_reading(refused)) << refused;
        // Checked on its own because read_file takes a path directly and has to refuse the same
        // ones.
        EXPECT_FALSE(files.read_file(refused)) << refused;
    }
}

TEST_F(Win32FileSystemTest, MetadataGivesKindSizeAndUnixMilliseconds) {
    // The odd 123 ms would be lost if the time were rounded to whole seconds.
    set_modified_ms(root / "a.jsonl", 1'700'000'000'123);
    const auto file = files.metadata(root / "a.jsonl");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, EntryKind::regular);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(file->modified_ms, 1'700'000'000'123);

    set_modified_ms(root / "a.jsonl", -86'400'000);
    // One day before 1970 is reported as 0, neither as a negative number nor as a huge unsigned
    // one.
    EXPECT_EQ(files.metadata(root / "a.jsonl")->modified_ms, 0);
    EXPECT_EQ(files.metadata(root / "sub")->kind, EntryKind::folder);
    EXPECT_FALSE(files.metadata(root / "missing"));
    EXPECT_FALSE(files.metadata(""));
}

TEST_F(Win32FileSystemTest, CanonicalPathIsTheSystemsFinalPathWithDotsResolved) {
    // The temporary folder's own path may contain a link or a short name, so the expected paths
    // are built on the resolved root and not on `root`.
    const auto base = files.canonical_path(root);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->is_absolute()) << *base;
    // Joining paths with `/` does not remove the dots, so they reach the call unresolved.
    EXPECT_EQ(files.canonical_path(root / "sub" / ".." / "a.jsonl"), *base / "a.jsonl");
    EXPECT_EQ(files.canonical_path(root / "sub" / ""), *base / "sub");
    // The second one has an existing parent, which is not enough: the last part must exist as
    // well.
    for (const path& unresolvable : {root / "missing", root / "sub" / "missing", path()}) {
        EXPECT_FALSE(files.canonical_path(unresolvable)) << unresolvable;
    }
}

TEST_F(Win32FileSystemTest, AtomicWriteCreatesFoldersAndReplacesTheFile) {
    // Neither `data` nor `tracker` exists yet, so the first write has to create both and the
    // second finds a file to replace.
    const path target = root / "data" / "tracker" / "keyboard-minutes.json";
    ASSERT_TRUE(files.write_file_atomically(target, R"({"version":1,"minutes":[1,2,3]})"));
    // Shorter than the first text, so writing over the old bytes without cutting the file would
    // leave a tail.
    ASSERT_TRUE(files.write_file_atomically(target, R"({"version":1,"minutes":[]})"));

    EXPECT_EQ(files.read_file(target), R"({"version":1,"minutes":[]})");
    // The target standing alone also shows that neither write left a temporary file beside it.
    EXPECT_EQ(listing(target.parent_path()),
              (std::map<std::string, EntryKind>{{"keyboard-minutes.json", EntryKind::regular}}));
}

TEST_F(Win32FileSystemTest, AtomicWriteFailsWithoutTouchingWhatIsThere) {
    // Three targets that cannot be written: an existing folder, a path below a regular file, and a
    // path that ends in a separator and so has no file name.
    EXPECT_FALSE(files.write_file_atomically(root / "sub", "{}"));
    EXPECT_FALSE(files.write_file_atomically(root / "a.jsonl" / "inner.json", "{}"));
    EXPECT_FALSE(files.write_file_atomically(root / "sub" / "", "{}"));

    EXPECT_EQ(files.read_file(root / "a.jsonl"), "hello");
    EXPECT_EQ(listing(root), (std::map<std::string, EntryKind>{{"a.jsonl", EntryKind::regular},
                                                               {"sub", EntryKind::folder}}));  // no temporary left
    EXPECT_EQ(listing(root / "sub"), (std::map<std::string, EntryKind>{{"x.jsonl", EntryKind::regular}}));
}

}  // namespace
}  // namespace ambrel::platform
