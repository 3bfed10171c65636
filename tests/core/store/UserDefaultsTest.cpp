/*
 * Tests UserDefaults on a usable file: values of each kind surviving a reopen, values of the wrong
 * kind or malformed shape reading as absent, each set rewriting the whole file with no temporary
 * file left behind, and standardPath choosing XDG_CONFIG_HOME only when it is absolute.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/UserDefaults.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

TEST(UserDefaultsTest, ValuesKeepTheirKindAcrossReopening) {
    test::TempDir dir;
    auto file = dir / "Quorvel" / "defaults.json";
    // The date has microseconds, so the round trip must keep sub-second precision.
    UserDefaults::Date when{std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + 14h + 5min +
                            123456us};
    {
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.setString("text", "Grüße “x”"));
        EXPECT_TRUE(defaults.setBoolean("flag", true));
        EXPECT_TRUE(defaults.setNumber("width", 312.5));
        EXPECT_TRUE(defaults.setData("blob", {0x00, 0xff, 0x5b, 0x22}));
        // The scope ends before reopening, so the reopened instance reads only what was written to
        // the file.
        EXPECT_TRUE(defaults.setDate("when", when));
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.string("text"), "Grüße “x”");
    EXPECT_EQ(reopened.boolean("flag"), true);
    EXPECT_EQ(reopened.number("width"), 312.5);
    EXPECT_EQ(reopened.data("blob"), (std::vector<std::uint8_t>{0x00, 0xff, 0x5b, 0x22}));
    EXPECT_EQ(reopened.date("when"), when);
    EXPECT_FALSE(reopened.contains("missing"));
}

TEST(UserDefaultsTest, AValueOfAnotherKindReadsAsAbsent) {
    test::TempDir dir;
    auto file = dir / "defaults.json";
    // Data is stored as an object with a "data" key holding base64, and a date as an object with a
    // "date" key. The entries break those shapes in different ways.
    writeFile(file, R"({"text": "yes", "flag": true, "number": 3, "data": {"data": 7},
                       "date": {"date": "not a date"}, "tagged": {"data": "AAE=", "extra": 1},
                       "badBase64": {"data": "AA*E"}, "empty": {"data": ""}})");
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolean("text"), std::nullopt);
    EXPECT_EQ(defaults.number("text"), std::nullopt);
    EXPECT_EQ(defaults.string("flag"), std::nullopt);
    EXPECT_EQ(defaults.number("flag"), std::nullopt);
    EXPECT_EQ(defaults.boolean("number"), std::nullopt);
    EXPECT_EQ(defaults.string("number"), std::nullopt);
    EXPECT_EQ(defaults.data("data"), std::nullopt);
    EXPECT_EQ(defaults.date("date"), std::nullopt);
    // An object with an extra key beside "data" does not count as data.
    EXPECT_EQ(defaults.data("tagged"), std::nullopt);
    EXPECT_EQ(defaults.data("text"), std::nullopt);
    EXPECT_EQ(defaults.data("badBase64"), std::nullopt);
    // An empty payload reads as a present but empty value, not as absent.
    EXPECT_EQ(defaults.data("empty"), std::vector<std::uint8_t>{});
    EXPECT_EQ(defaults.date("text"), std::nullopt);
}

TEST(UserDefaultsTest, EverySetReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    auto file = dir / "Quorvel" / "defaults.json";
    writeFile(file, R"({"kept": 1})");
    UserDefaults defaults(file);
    defaults.setString("a", "1");
    defaults.setString("a", "2");
    std::ifstream in(file);
    auto written = nlohmann::json::parse(in);
    // "kept" survives because each set writes the whole object, including keys it did not touch.
    EXPECT_EQ(written, (nlohmann::json{{"kept", 1}, {"a", "2"}}));
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        ++entries;
    // One entry means the temporary file used for the rewrite is gone.
    EXPECT_EQ(entries, 1u);
}

TEST(UserDefaultsTest, StandardPathFollowsXdgConfigHome) {
    test::ScopedEnvironment variables;
    variables.set("HOME", "/home/someone");
    variables.set("XDG_CONFIG_HOME", "/tmp/config-here");
    EXPECT_EQ(UserDefaults::standardPath(), "/tmp/config-here/Quorvel/defaults.json");
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME/.config.
    variables.set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(UserDefaults::standardPath(), "/home/someone/.config/Quorvel/defaults.json");
    variables.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardPath(), "/home/someone/.config/Quorvel/defaults.json");
}
