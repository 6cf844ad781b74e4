// The configuration: the fixed values, the updater entry only with a key, and the check of the build settings.
#include <gtest/gtest.h>
#include <simdjson.h>

#include "config.h"
#include "fixture_tables.h"

namespace ambrel::manifest {
namespace {

// Checks make_config and check_build_settings against fixed expected values. make_config keeps
// each plugin's settings as JSON text under the plugin's name, so the tests parse that text again
// and compare single fields. The updater entry depends on the key in BuildSettings, while the
// deep-link entry is expected without a key too. check_build_settings answers with a string, and
// an empty string means that the settings are accepted.
const BuildSettings kWithKey{"https://ambrel.test", kTestUpdateKey};

TEST(Config, NoUpdaterEntryWithoutAKey) {
    auto config = make_config({"https://ambrel.test", ""});
    EXPECT_FALSE(config.plugins.contains("updater"));
    EXPECT_TRUE(config.plugins.contains("deep-link"));
    // An empty origin passes here because the key is empty as well; the same origin with a key is
    // among the bad settings below.
    EXPECT_EQ(check_build_settings({"", ""}), "");
}

TEST(Config, UpdaterEntryNamesTheEndpointKeyAndModes) {
    auto config = make_config(kWithKey);
    ASSERT_TRUE(config.plugins.contains("updater"));
    // The parsed elements point into memory that the parser owns, so the parser must outlive them.
    simdjson::dom::parser parser;
    auto entry = parser.parse(config.plugins.at("updater")).value();
    auto endpoints = entry["endpoints"].get_array().value();
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(std::string_view(endpoints.at(0).get_string().value()),
              "https://ambrel.test/updates/windows/latest.json");
    EXPECT_EQ(std::string_view(entry["pubkey"].get_string().value()), kTestUpdateKey);
    EXPECT_TRUE(entry["requireSignedVersion"].get_bool().value());
    EXPECT_EQ(std::string_view(entry["windows"]["installMode"].get_string().value()), "passive");
    // The lookup has to fail: the entry must leave this field out, not merely set it to false.
    EXPECT_TRUE(entry["allowDowngrades"].error());
}

TEST(Config, FixedValues) {
    auto config = make_config({});
    EXPECT_EQ(config.product_name, "Ambrel");
    EXPECT_EQ(config.version, "0.3.9");
    EXPECT_EQ(config.identifier, "ai.kestrune.desktop");
    EXPECT_TRUE(config.page_api_global);
    EXPECT_EQ(config.bundle_icons.size(), 5u);
    simdjson::dom::parser parser;
    auto schemes = parser.parse(config.plugins.at("deep-link")).value()["desktop"]["schemes"].get_array().value();
    ASSERT_EQ(schemes.size(), 1u);
    EXPECT_EQ(std::string_view(schemes.at(0).get_string().value()), "kestrune");
    auto package = make_package_info();
    EXPECT_EQ(package.version.to_string(), config.version);
    EXPECT_EQ(package.crate_name, "ambrel-desktop");
    EXPECT_TRUE(package.authors.empty());
}

TEST(Config, BadUpdateSettingsAreFound) {
    std::string key = kTestUpdateKey;
    // Dropping four characters removes one whole Base64 group, so that key is wrong by its length
    // and not by a broken group. The '*' row keeps the length and spoils a single character.
    const BuildSettings bad[] = {
        {"https://ambrel.test", key.substr(4)},                // too short
        {"https://ambrel.test", "*" + key.substr(1)},          // not Base64
        {"https://ambrel.test", key.substr(0, 148) + "=AAA"},  // padding inside
        {"http://ambrel.test", key},
        {"https://ambrel.test/path", key},
        {"https://", key},
        {"", key},
    };
    for (const auto& settings : bad) {
        EXPECT_NE(check_build_settings(settings), "") << settings.update_origin << " " << settings.update_pubkey;
    }
    EXPECT_EQ(check_build_settings(kWithKey), "");
    EXPECT_EQ(check_build_settings({"https://ambrel.test:8443", key}), "");
}

}  // namespace
}  // namespace ambrel::manifest
