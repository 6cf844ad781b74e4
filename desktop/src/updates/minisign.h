// Minisign public keys and signatures: reading their text forms and verifying a file against them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace ambrel::updates {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 32> public_key;
};

struct MinisignSignature {
    bool prehashed;  // "ED": the signature covers the file's BLAKE2b-512 hash; "Ed": the file itself (legacy)
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 64> signature;
    std::string trusted_comment;                    // what follows "trusted comment: "
    std::array<std::uint8_t, 64> global_signature;  // over the signature and the trusted comment
};

// The key in a public-key file's text ("untrusted comment: …" then the Base64 key line), or in that text
// Base64-encoded as a whole (the form the configuration holds). Fails with a reason.
host::Result<MinisignKey> parse_minisign_key(std::string_view text);

// The signature in a signature file's four lines, or in that text Base64-encoded as a whole.
host::Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Whether the trusted comment names `version` as a whole field: one of its blank- or tab-separated fields
// is exactly "version:<version>".
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

// Verifies `data` under `key`: same key id, the signature over the data (or its hash), the global signature
// over the signature and the trusted comment, and, when `version` is given, the trusted comment naming it.
host::Status verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view data,
                             std::optional<std::string_view> version);

}  // namespace ambrel::updates
