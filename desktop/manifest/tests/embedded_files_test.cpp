// The embedded files come back exactly as built, only under their exact paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "embedded_files.h"
#include "fixture_tables.h"
#include "web_files.h"

namespace ambrel::manifest {
namespace {

namespace fs = std::filesystem;

// Compares the tables that the build tool generated with the folders they were made from, and
// feeds EmbeddedFiles small handmade tables that are broken on purpose. For a real folder,
// site_paths works out which request paths should exist, and expect_folder_embedded matches them
// with paths() and then compares the bytes of each file with the disk. The folders must still hold
// what they held when the tables were built. A file that cannot be opened reads as an empty string
// here, without an error.
std::string read_file(const fs::path& path) {
    // Text mode on Windows would turn CR LF into LF, and the byte comparison would then fail.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `root` by its path from the root, as the window asks for it.
std::set<std::string> site_paths(const fs::path& root) {
    std::set<std::string> paths;
    // The iterator below throws on a missing folder, and a folder that was never built must count
    // as empty.
    if (!fs::is_directory(root)) return paths;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // generic_string gives forward slashes on Windows too, so assets/a.js under the root
        // becomes "/assets/a.js" on either platform.
        if (item.is_regular_file()) paths.insert("/" + fs::relative(item.path(), root).generic_string());
    }
    return paths;
}

void expect_folder_embedded(const EmbeddedFiles& files, const fs::path& root) {
    auto expected = site_paths(root);
    auto listed = files.paths();
    // Comparing whole sets finds missing files as well as extra ones. A path listed twice would
    // vanish in the set; check() has to find that.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    for (const auto& path : expected) {
        auto file = files.get(path);
        ASSERT_TRUE(file) << path;
        // The leading slash has to go first: joining a root with an absolute path drops the root's
        // folders.
        EXPECT_EQ(file->bytes, read_file(root / path.substr(1))) << path;
    }
}

TEST(EmbeddedFiles, EveryFixtureFileComesBackByteForByte) {
    EmbeddedFiles files(fixture_web_files());
    EXPECT_EQ(files.check(), "");
    expect_folder_embedded(files, AMBREL_FIXTURE_DIST);
}

TEST(EmbeddedFiles, EveryBuiltWebFileComesBackByteForByte) {
    // Whatever the web client's build holds at this build, possibly nothing yet.
    EmbeddedFiles files(web_files());
    EXPECT_EQ(files.check(), "");
    expect_folder_embedded(files, AMBREL_WEB_DIST);
}

TEST(EmbeddedFiles, ContentTypesFollowTheExtension) {
    EmbeddedFiles files(fixture_web_files());
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/sw.js", "text/javascript; charset=utf-8"},
        {"/manifest.webmanifest", "application/manifest+json"},
        {"/favicon.svg", "image/svg+xml"},
        {"/icons/icon-192.png", "image/png"},
        {"/assets/crypto-Z9y8.wasm", "application/wasm"},
        {"/assets/index-Bx3k9Q.js.map", "application/json"},
        {"/assets/Style-Upper.css", "text/css; charset=utf-8"},
        {"/assets/empty.txt", "text/plain; charset=utf-8"},
    };
    // The ".js.map" row shows that the last extension decides, and the crypto and index rows that
    // a hash in the name does no harm.
    for (const auto& [path, type] : cases) {
        auto file = files.get(path);
        ASSERT_TRUE(file) << path;
        EXPECT_EQ(file->content_type, type) << path;
    }
}

TEST(EmbeddedFiles, OnlyTheExactPathIsFound) {
    EmbeddedFiles files(fixture_web_files());
    const char* missing[] = {
        "",
        "/",
        "/nope.html",
        "index.html",               // no leading slash
        "/INDEX.HTML",              // differs only in case
        "/assets/style-upper.css",  // differs only in case
        "/assets/../index.html",    // a parent step is not resolved
        "/icons/../index.html",
        "/./index.html",
        "//index.html",
        "/index.html/",
        "/index.html?x=1",
        "/assets",  // a folder
        "/assets/",
    };
    for (const char* path : missing) EXPECT_FALSE(files.get(path)) << '"' << path << '"';
    // One hit on the same table shows that the misses above come from the paths and not from a
    // table that finds nothing.
    EXPECT_TRUE(files.get("/index.html"));
}

TEST(EmbeddedFiles, AFolderWithNothingBuiltGivesAnEmptyTable) {
    EmbeddedFiles files(empty_web_files());
    EXPECT_EQ(files.check(), "");
    // The generated array still holds one placeholder row, since C++ has no empty arrays. Its span
    // has length 0, so that row must not show up.
    EXPECT_TRUE(files.paths().empty());
    EXPECT_FALSE(files.get("/index.html"));
    EXPECT_TRUE(files.injected_script_hashes().empty());
}

TEST(EmbeddedFiles, ScriptHashesAreSha256SourceExpressions) {
    EmbeddedFiles files(fixture_web_files());
    auto hashes = files.injected_script_hashes();
    ASSERT_EQ(hashes.size(), 2u);
    // SHA-256 of "abc", the first fixture script.
    EXPECT_EQ(hashes[0], "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // The opening quote and "sha256-" take 8 characters, 32 digest bytes take 44 in Base64, and
    // the closing quote takes 1, which makes 53.
    for (auto hash : hashes) EXPECT_EQ(hash.size(), 53u);
    EXPECT_NE(hashes[0], hashes[1]);
    EXPECT_TRUE(files.page_script_hashes().empty());
}

TEST(EmbeddedFiles, NamedTextsAreKeptAsTheyAre) {
    EmbeddedFiles files(fixture_web_files());
    auto core = files.text("core");
    ASSERT_TRUE(core);
    // The build tool adds named texts to the blob uncompressed, unlike the site files, so this
    // covers a separate way of storing bytes.
    EXPECT_EQ(std::string(*core), read_file(fs::path(AMBREL_FIXTURE_DIST) / "../../page_api/core.js"));
    EXPECT_FALSE(files.text("nope"));
}

TEST(EmbeddedFiles, CheckFindsABrokenTable) {
    const unsigned char blob[4] = {};
    // The numbers are offset, compressed size and full size. Both ranges fit the blob, so the
    // order of the paths is what is wrong.
    const EmbeddedEntry unsorted[] = {{"/b", "text/plain", 0, 1, 1}, {"/a", "text/plain", 0, 1, 1}};
    const EmbeddedEntry repeated[] = {{"/a", "text/plain", 0, 1, 1}, {"/a", "text/plain", 1, 1, 1}};
    // The range ends at 2 + 3 = 5, one byte past the 4-byte blob.
    const EmbeddedEntry outside[] = {{"/a", "text/plain", 2, 3, 1}};
    const EmbeddedEntry relative[] = {{"a", "text/plain", 0, 1, 1}};
    for (std::span<const EmbeddedEntry> entries :
         {std::span<const EmbeddedEntry>(unsorted), std::span<const EmbeddedEntry>(repeated),
          std::span<const EmbeddedEntry>(outside), std::span<const EmbeddedEntry>(relative)}) {
        EmbeddedTable table{entries, blob, sizeof blob, {}, {}};
        EXPECT_NE(EmbeddedFiles(table).check(), "") << entries[0].path;
    }
}

TEST(EmbeddedFiles, CorruptCompressedBytesAreNotServed) {
    // The entry's range fits the blob exactly, so the failure has to come from decompressing the
    // bytes, not from the bounds.
    const unsigned char blob[4] = {0xff, 0xff, 0xff, 0xff};
    const EmbeddedEntry entries[] = {{"/a", "text/plain", 0, 4, 10}};
    EmbeddedTable table{entries, blob, sizeof blob, {}, {}};
    EXPECT_FALSE(EmbeddedFiles(table).get("/a"));
}

}  // namespace
}  // namespace ambrel::manifest
