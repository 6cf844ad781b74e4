// Minisign's formats over libsodium's Ed25519 and BLAKE2b.
#include "updates/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace ambrel::updates {

namespace {

using host::Error;

// Reads minisign keys and signatures from text and checks a file's bytes against them. Both
// parsers first get at the plain file text, split it into lines, decode the Base64 lines and cut
// fixed-size fields out of them. Verification then takes the parsed pair through key id, file
// signature, comment signature and version, stopping at the first mismatch. libsodium is started
// once, on the first verification, and the outcome is kept for the life of the process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Decodes padded standard Base64 strictly: no characters are ignored, so a blank or line end
// within or after the text makes it fail.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
    // Three bytes for every four characters, plus three to spare: the 56 characters of a key line
    // get 45 bytes, of which 42 are used.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// The lines of `text`, each without its "\n" or "\r\n"; a last line end is optional.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    // A final line end leaves the text empty and ends the loop, so "a\n" gives one line, while
    // "a\n\n" gives "a" and an empty line.
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// The text itself when it reads as a minisign file (its first line is an untrusted comment), else the text
// that its Base64 encodes.
std::optional<std::string> file_text(std::string_view text) {
    if (text.starts_with("untrusted comment:")) return std::string(text);
    auto decoded = base64(text);
    if (!decoded) return std::nullopt;
    // The decoded text is not looked at here; the callers' test of the first line rejects anything
    // that is not a minisign file.
    return std::string(decoded->begin(), decoded->end());
}

// The array's size decides how much is copied, so the caller must have checked that N bytes follow
// `from`.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::uint8_t* from) {
    std::memcpy(out.data(), from, N);
}

}  // namespace

host::Result<MinisignKey> parse_minisign_key(std::string_view text) {
    auto file = file_text(text);
    if (!file) return Error{"the public key is neither a minisign key file nor Base64"};
    // The lines are views into `file`, which therefore has to outlive them.
    auto parts = lines(*file);
    if (parts.size() != 2 || !parts[0].starts_with("untrusted comment:")) {
        return Error{"the public key is not a two-line minisign key file"};
    }
    auto key = base64(parts[1]);
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets
    // 2 and 10 below.
    if (!key || key->size() != 42) return Error{"the public key line is not 42 bytes of Base64"};
    if ((*key)[0] != 'E' || (*key)[1] != 'd') return Error{"the public key is not an Ed25519 key"};
    MinisignKey out;
    copy_into(out.key_id, key->data() + 2);
    copy_into(out.public_key, key->data() + 10);
    return out;
}

host::Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    auto file = file_text(text);
    if (!file) return Error{"the signature is neither a minisign signature file nor Base64"};
    auto parts = lines(*file);
    constexpr std::string_view trusted = "trusted comment: ";
    if (parts.size() != 4 || !parts[0].starts_with("untrusted comment:") || !parts[2].starts_with(trusted)) {
        return Error{"the signature is not a four-line minisign signature file"};
    }
    auto signature = base64(parts[1]);
    // Here 2 bytes of algorithm and 8 of key id are followed by a 64-byte signature, 74 in all.
    if (!signature || signature->size() != 74) return Error{"the signature line is not 74 bytes of Base64"};
    auto global = base64(parts[3]);
    if (!global || global->size() != 64) return Error{"the global signature is not 64 bytes of Base64"};
    MinisignSignature out;
    if ((*signature)[0] == 'E' && (*signature)[1] == 'D') {
        out.prehashed = true;
    } else if ((*signature)[0] == 'E' && (*signature)[1] == 'd') {
        out.prehashed = false;
    } else {
        return Error{"the signature's algorithm is unknown"};
    }
    copy_into(out.key_id, signature->data() + 2);
    copy_into(out.signature, signature->data() + 10);
    // The prefix is cut off because the global signature covers just the comment's own text.
    out.trusted_comment = std::string(parts[2].substr(trusted.size()));
    copy_into(out.global_signature, global->data());
    return out;
}

// Compares whole fields, so "version:1.2.0-beta" does not pass for version 1.2.0. An empty version
// is refused at once, as a bare "version:" field would otherwise match it.
bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
    if (version.empty()) return false;
    const std::string wanted = "version:" + std::string(version);
    while (!comment.empty()) {
        auto end = comment.find_first_of(" \t");
        if (comment.substr(0, end) == wanted) return true;
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return false;
}

host::Status verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view data,
                             std::optional<std::string_view> version) {
    if (!sodium_ready()) return host::Status::failed("libsodium could not start");
    // The key id is a plain label that picks out the right key early and gives a clearer reason;
    // the proof is in the signatures below.
    if (signature.key_id != key.key_id) return host::Status::failed("the signature was made with another key");
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int verified;
    if (signature.prehashed) {
        // The maximum length is 64 bytes, the BLAKE2b-512 size that prehashed signatures are made
        // over.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.public_key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(), key.public_key.data());
    }
    if (verified != 0) return host::Status::failed("the signature does not match the file");
    // The second signed message is the 64 raw signature bytes followed directly by the comment,
    // which ties the comment to this one file signature.
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                    key.public_key.data()) != 0) {
        return host::Status::failed("the trusted comment's signature does not verify");
    }
    // The comment is consulted last because its text proves nothing until the global signature has
    // verified.
    if (version && !trusted_comment_names_version(signature.trusted_comment, *version)) {
        return host::Status::failed("the signature does not name version " + std::string(*version));
    }
    return {};
}

}  // namespace ambrel::updates
