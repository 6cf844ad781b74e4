// Updates end to end over the update-server stand-in: what is offered, and every kind of bad update refused.
#include <gtest/gtest.h>

#include <functional>

#include "config.h"
#include "json_text.h"
#include "platform/linux/curl_fetch.h"
#include "update_server.h"
#include "updates/signed_updater.h"

namespace ambrel::updates {
namespace {

using ambrel::testing::base64;
using ambrel::testing::MinisignSigner;
using ambrel::testing::UpdateServer;

// The length is given because the text holds a zero byte, at which a plain C string would end: 4
// bytes of header and 15 of text make 19. With the 5000 that follow, the installer is 5019 bytes,
// and any step that treats it as a C string would cut it to 3.
const std::string kInstaller = std::string("MZ\x90\0installer bytes", 19) + std::string(5000, 'x');

// Each test publishes a manifest and an installer on a local server, then runs a real updater
// against them. Only the last step is replaced: installing records what it was given. The
// updater's install callback holds a pointer to the fixture, so an updater must not outlive its
// test.
class SignedUpdaterTest : public ::testing::Test {
protected:
    // The endpoint is built from the running server's address, so the settings are made per test.
    // A wrong key or a relaxed version rule can be passed in while all else stays readable.
    std::string settings(const std::string& pubkey, bool require_version = true) {
        return "{\"endpoints\":[" + json_string(server.url("/updates/windows/latest.json")) +
               "],\"pubkey\":" + json_string(pubkey) +
               ",\"requireSignedVersion\":" + (require_version ? "true" : "false") +
               ",\"windows\":{\"installMode\":\"passive\"}}";
    }
    // The running version is 0.3.9 throughout, and what counts as newer in the tests is measured
    // against it.
    SignedUpdater updater(const std::string& pubkey, bool require_version = true) {
        return SignedUpdater(
            settings(pubkey, require_version), *manifest::SemVer::parse("0.3.9"),
            [](const std::string& url, std::size_t max) {
                return platform::linux_host::curl_fetch(url, max, {.allow_loopback_http = true});
            },
            [this](const std::vector<std::uint8_t>& bytes, const std::string& mode) {
                // Bytes and mode are joined by "|" into one entry, so a single comparison checks
                // both. The default status returned here counts as success.
                installed.push_back(std::string(bytes.begin(), bytes.end()) + "|" + mode);
                return host::Status();
            });
    }
    // The signature is passed in and not computed from the installer, which lets a test publish a
    // pair that does not match. The signature file has several lines, so it is Base64-encoded as a
    // whole to travel in one JSON string. Calling this again replaces what was served before.
    void publish(const std::string& version, const std::string& signature_file,
                 const std::string& installer = kInstaller) {
        server.serve("/dl/setup.exe", installer);
        server.serve("/updates/windows/latest.json",
                     "{\"version\":" + json_string(version) +
                         ",\"notes\":\"n\",\"url\":" + json_string(server.url("/dl/setup.exe")) +
                         ",\"signature\":" + json_string(base64(signature_file)) + "}");
    }

    UpdateServer server;
    MinisignSigner signer;
    std::vector<std::string> installed;
};

TEST_F(SignedUpdaterTest, ANewerSignedReleaseIsFoundDownloadedAndInstalled) {
    // Both signature forms the signer can make must be accepted from end to end.
    for (bool legacy : {false, true}) {
        publish("0.4.0", signer.sign(kInstaller, "timestamp:1700000000\tversion:0.4.0", legacy));
        auto updater = this->updater(signer.public_key_base64());
        auto found = updater.check();
        ASSERT_TRUE(found) << found.error().message;
        // The outer result says whether the check worked, the inner optional whether there is an
        // update. Being up to date is thus a success without a value, not an error.
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->version, "0.4.0");
        auto bytes = updater.download(**found);
        ASSERT_TRUE(bytes) << bytes.error().message;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), kInstaller);
        EXPECT_TRUE(updater.install(**found, *bytes));
    }
    // The mode comes from installMode in the settings; the manifest does not carry one.
    EXPECT_EQ(installed, (std::vector<std::string>{kInstaller + "|passive", kInstaller + "|passive"}));
}

TEST_F(SignedUpdaterTest, OnlyAStrictlyNewerVersionIsAnUpdate) {
    // The order is that of semantic versioning. Build metadata does not count, so 0.3.9+build.7
    // equals 0.3.9. A pre-release comes before its own release, so 0.3.9-rc.1 is older, but
    // 0.3.10-rc.1 is newer because 10 is compared with 9 as a number.
    const std::pair<const char*, bool> cases[] = {
        {"0.3.9", false},     {"0.3.8", false},      {"0.3.9+build.7", false}, {"0.3.10-rc.1", true},
        {"0.4.0-beta", true}, {"0.3.9-rc.1", false}, {"1.0.0", true},
    };
    // One updater serves all rows, so each check must read the manifest afresh and keep no earlier
    // answer.
    auto updater = this->updater(signer.public_key_base64());
    for (const auto& [version, newer] : cases) {
        publish(version, signer.sign(kInstaller, std::string("version:") + version));
        auto found = updater.check();
        ASSERT_TRUE(found) << version << ": " << found.error().message;
        EXPECT_EQ(found->has_value(), newer) << version;
    }
}

TEST_F(SignedUpdaterTest, ManifestsThatDoNotReadFailTheCheck) {
    // Besides texts that are no JSON object, the rows leave out version, url or signature in turn,
    // give the version as a number or with a leading "v", and cut the object short. Failing
    // matters here: an answer of "no update" would hide a broken release.
    const char* manifests[] = {
        "not json",
        "",
        "[]",
        "{\"url\":\"x\",\"signature\":\"y\"}",
        "{\"version\":4,\"url\":\"x\",\"signature\":\"y\"}",
        "{\"version\":\"v0.4.0\",\"url\":\"x\",\"signature\":\"y\"}",
        "{\"version\":\"0.4.0\",\"signature\":\"y\"}",
        "{\"version\":\"0.4.0\",\"url\":\"x\"}",
        "{\"version\":\"0.4.0\",\"url\":\"x\",\"signature\":\"y\"",
    };
    auto updater = this->updater(signer.public_key_base64());
    for (const char* manifest : manifests) {
        server.serve("/updates/windows/latest.json", manifest);
        EXPECT_FALSE(updater.check()) << manifest;
    }
    // The body "{}" would fail by itself for lack of fields, so the message is searched for the
    // status to show that the HTTP error was what got reported.
    server.serve("/updates/windows/latest.json", "{}", 500);
    auto failed = updater.check();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("500"), std::string::npos) << failed.error().message;
}

// A signature file with one line changed by `edit`.
std::string edit_line(const std::string& file, int line, const std::function<void(std::string&)>& edit) {
    // The callers count lines from zero: 1 is the signature, 2 the trusted comment and 3 the
    // global signature. The index must exist, as it is not checked.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        auto end = file.find('\n', start);
        // Without a final line break, end is npos and the length runs past the end, which substr
        // clips to the rest of the text.
        lines.push_back(file.substr(start, end - start));
        start = end == std::string::npos ? file.size() : end + 1;
    }
    edit(lines[line]);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Flips one bit in the middle of a Base64 line, keeping it Base64.
void flip_base64(std::string& line) {
    // The middle character becomes 'A', or 'B' if it was 'A' already, so the text always changes
    // while length and alphabet stay valid. In a minisign signature line the start holds the
    // algorithm and key id; changing the middle instead hits the signature bytes, so the failure
    // is a mismatch and not an unknown key. The line must not be empty.
    char& c = line[line.size() / 2];
    c = c == 'A' ? 'B' : 'A';
}

TEST_F(SignedUpdaterTest, EveryKindOfBadDownloadIsRefused) {
    MinisignSigner other_signer;
    const std::string good = signer.sign(kInstaller, "timestamp:1\tversion:0.4.0");
    std::string flipped_installer = kInstaller;
    // Offset 100 lies in the filler, so one 'x' becomes 'y' and the size stays the same: only the
    // signature can tell the difference.
    flipped_installer[100] ^= 0x01;
    // The reason is a piece of the expected error message. It makes sure that a row is refused for
    // its own defect and not for some other one.
    struct Case {
        const char* what;
        std::string signature_file;
        std::string installer;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"a flipped byte in the installer", good, flipped_installer, 200, "does not match the file"},
        {"a signature by another key", other_signer.sign(kInstaller, "version:0.4.0"), kInstaller, 200, "another key"},
        {"an altered signature", edit_line(good, 1, flip_base64), kInstaller, 200, "does not match the file"},
        {"an altered global signature", edit_line(good, 3, flip_base64), kInstaller, 200, "trusted comment"},
        {"an altered trusted comment", edit_line(good, 2, [](std::string& l) { l += "x"; }), kInstaller, 200,
         "trusted comment"},
        {"another version in the comment", signer.sign(kInstaller, "version:0.4.1"), kInstaller, 200,
         "does not name version"},
        {"the version as a prefix", signer.sign(kInstaller, "version:0.4.0.1"), kInstaller, 200,
         "does not name version"},
        {"the version inside a longer one", signer.sign(kInstaller, "version:10.4.0"), kInstaller, 200,
         "does not name version"},
        {"a pre-release of the version", signer.sign(kInstaller, "version:0.4.0-rc.1"), kInstaller, 200,
         "does not name version"},
        {"the version without its field name", signer.sign(kInstaller, "timestamp:1 0.4.0"), kInstaller, 200,
         "does not name version"},
        {"no version in the comment", signer.sign(kInstaller, "timestamp:1"), kInstaller, 200, "does not name version"},
        {"a signature that is not minisign", "garbage\n", kInstaller, 200, "minisign signature"},
        {"the installer not served", good, kInstaller, 404, "404"},
    };
    auto updater = this->updater(signer.public_key_base64());
    for (const auto& c : cases) {
        publish("0.4.0", c.signature_file, c.installer);
        // Must follow publish(), which has just served the installer at the same path with
        // success.
        if (c.status != 200) server.serve("/dl/setup.exe", "gone", c.status);
        auto found = updater.check();
        // The check succeeds even with a garbage signature, because the signature is judged only
        // at download.
        ASSERT_TRUE(found && found->has_value()) << c.what;
        auto bytes = updater.download(**found);
        ASSERT_FALSE(bytes) << c.what;
        EXPECT_NE(bytes.error().message.find(c.reason), std::string::npos) << c.what << ": " << bytes.error().message;
    }
    // Nothing here calls install(), so this shows that a download never starts the installer on
    // its own.
    EXPECT_TRUE(installed.empty());
}

TEST_F(SignedUpdaterTest, WithoutTheSignedVersionRuleAnyCommentServes) {
    publish("0.4.0", signer.sign(kInstaller, "timestamp:1"));
    // The same comment, "timestamp:1", is refused in the test above; turning the rule off is the
    // only difference.
    auto updater = this->updater(signer.public_key_base64(), false);
    auto found = updater.check();
    ASSERT_TRUE(found && found->has_value());
    EXPECT_TRUE(updater.download(**found));
}

TEST_F(SignedUpdaterTest, SettingsThatDoNotReadFailEveryCheck) {
    // Unreadable settings do not stop the updater from being built. The error waits until check(),
    // where the caller already handles failures.
    auto updater = SignedUpdater(
        "{\"endpoints\":[],\"pubkey\":\"x\"}", *manifest::SemVer::parse("0.3.9"),
        [](const std::string&, std::size_t) -> host::Result<std::string> { return std::string(); },
        [](const std::vector<std::uint8_t>&, const std::string&) { return host::Status(); });
    EXPECT_FALSE(updater.check());
    // The two calls differ only in the key, so the first can fail for no other reason.
    EXPECT_FALSE(parse_updater_settings(settings("not a key")));
    EXPECT_TRUE(parse_updater_settings(settings(signer.public_key_base64())));
}

TEST(CurlFetch, RefusesPlainHttpAndOversizedAnswers) {
    UpdateServer server;
    server.serve("/big", std::string(2000, 'b'));
    // The limit is five times the size of the answer, so only the plain scheme can be the cause of
    // this refusal.
    EXPECT_FALSE(platform::linux_host::curl_fetch(server.url("/big"), 10000));  // plain http not allowed
    EXPECT_FALSE(platform::linux_host::curl_fetch(server.url("/big"), 1000, {.allow_loopback_http = true}));
    // The limit is inclusive: exactly 2000 bytes pass, while the limit of 1000 above gives an
    // error and not a shortened body.
    auto body = platform::linux_host::curl_fetch(server.url("/big"), 2000, {.allow_loopback_http = true});
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(body->size(), 2000u);
    EXPECT_FALSE(platform::linux_host::curl_fetch("ftp://127.0.0.1/x", 10, {.allow_loopback_http = true}));
}

TEST(TrustedComment, NamesTheVersionOnlyAsAWholeField) {
    // A field ends at a tab, a space or the end of the comment, and must be "version:" followed by
    // exactly the version, case included. In "version: 0.4.0" the space ends the field before the
    // number. An empty version is never named, not even by an empty field.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"version:0.4.0", "0.4.0", true},
        {"timestamp:1\tversion:0.4.0", "0.4.0", true},
        {"timestamp:1 version:0.4.0 file:x", "0.4.0", true},
        {"version:0.4.0x", "0.4.0", false},
        {"version:0.4.00", "0.4.0", false},
        {"xversion:0.4.0", "0.4.0", false},
        {"version:10.4.0", "0.4.0", false},
        {"version: 0.4.0", "0.4.0", false},
        {"Version:0.4.0", "0.4.0", false},
        {"0.4.0", "0.4.0", false},
        {"", "0.4.0", false},
        {"version:", "", false},
    };
    for (const auto& [comment, version, names] : cases) {
        EXPECT_EQ(trusted_comment_names_version(comment, version), names) << comment << " / " << version;
    }
}

}  // namespace
}  // namespace ambrel::updates
