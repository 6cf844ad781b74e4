// The tables that the tests' build generates from the fixture folder and from a folder that does not exist.
#pragma once

#include "embedded_table.h"

namespace ambrel::manifest {

const EmbeddedTable& fixture_web_files();
const EmbeddedTable& empty_web_files();

// A well-formed update key (Base64 of a minisign public-key file) for settings that need one.
inline constexpr const char* kTestUpdateKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNEY5RkYxMEEwNEE5NjQ1MgpSV1JTWktrRUN2R2ZUNXMrbWxoQThZbjRjM1Nj"
    "MGhhOWd1Q2orRkZCME5xS1M1R0lmL3hzakFuZAo=";

}  // namespace ambrel::manifest
