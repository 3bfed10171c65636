/*
 * Tests UserDefaults on a settings path it cannot use: garbage text, a JSON array, deep nesting,
 * an oversized file, a folder and a named pipe. Each must open with empty settings, report a fixed
 * reason, and move the old entry aside as a sibling named defaults.json.damaged-<stamp> on the
 * first write. Further tests follow a symlink to its target, keep aside a damaged target beside
 * the target, treat a missing or dangling path as no damage, and never reuse a kept name that is
 * already taken.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <vector>

#include "platform/UserDefaults.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders. Binary mode writes the text bytes unchanged.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// nlohmann::json::parse throws on invalid text, which fails the test.
nlohmann::json readJson(const fs::path& file) {
    return nlohmann::json::parse(test::readFile(file));
}

// label names the instance, make puts the damaged entry in place, and reason is the exact text
// damage() must report.
struct DamagedFile {
    const char* label;
    std::function<void(const fs::path&)> make;
    const char* reason;
};

class UserDefaultsDamageTest : public ::testing::TestWithParam<DamagedFile> {};

// Whatever is in the file's place, opening works, the program starts with empty settings, and
// the first write keeps the old file aside instead of overwriting it.
TEST_P(UserDefaultsDamageTest, DamagedFileIsKeptAsideBeforeTheFirstWrite) {
    test::TempDir dir;
    auto file = dir / "Quorvel" / "defaults.json";
    fs::create_directories(file.parent_path());
    GetParam().make(file);
    // Records the entry's kind and content before opening, because the first write moves it away.
    const bool wasRegular = fs::is_regular_file(file);
    // symlink_status reports the entry itself and does not follow a link.
    const auto kind = fs::symlink_status(file).type();
    const std::string before = wasRegular ? test::readFile(file) : "";

    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.damage().has_value());
    EXPECT_EQ(defaults.damage()->reason, GetParam().reason);
    EXPECT_EQ(defaults.damage()->keptAs.parent_path(), file.parent_path());
    // rfind with position 0 returning 0 means the kept name starts with "defaults.json.damaged-".
    EXPECT_EQ(defaults.damage()->keptAs.filename().string().rfind("defaults.json.damaged-", 0), 0u);
    // Even where the broken file contains "kept", none of its values are loaded.
    EXPECT_FALSE(defaults.contains("kept"));

    EXPECT_TRUE(defaults.setString("new", "value"));
    // The second write must not keep aside again. The file ends up holding just the newest value.
    EXPECT_TRUE(defaults.setString("new", "again"));
    EXPECT_EQ(readJson(file), (nlohmann::json{{"new", "again"}}));
    const auto& keptAs = defaults.damage()->keptAs;
    // The kept entry keeps its kind, so a folder stays a folder and a pipe stays a pipe.
    EXPECT_EQ(fs::symlink_status(keptAs).type(), kind);
    if (wasRegular) {
        EXPECT_EQ(test::readFile(keptAs), before);
    }
    // After the write, a fresh open finds a good file.
    EXPECT_FALSE(UserDefaults(file).damage().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDefaultsDamageTest,
    ::testing::Values(
        DamagedFile{"garbage", [](const fs::path& f) { writeFile(f, R"({"kept": 1,)"); },
                    "It is not valid JSON."},
        DamagedFile{"array", [](const fs::path& f) { writeFile(f, R"([{"kept": 1}])"); },
                    "It does not hold a JSON object."},
        DamagedFile{"deep",
                    [](const fs::path& f) {
                        // 100000 brackets open and then close. The text is well-formed JSON, but
                        // too deeply nested to accept.
                        writeFile(f, R"({"kept": )" + std::string(100000, '[') +
                                         std::string(100000, ']') + "}");
                    },
                    "It is nested too deeply."},
        DamagedFile{"huge",
                    [](const fs::path& f) {
                        // 2 << 20 is 2,097,152 characters, beyond the limit named in the reason.
                        writeFile(f, R"({"kept": ")" + std::string(2 << 20, 'x') + R"("})");
                    },
                    "It is larger than 1 MB."},
        DamagedFile{"folder", [](const fs::path& f) { fs::create_directory(f); },
                    "It is a folder."},
        DamagedFile{"pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                    "It is not a regular file."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UserDefaultsLinkTest, WritesGoThroughALinkToItsTarget) {
    test::TempDir dir;
    auto real = dir / "dotfiles" / "quorvel.json";
    writeFile(real, R"({"kept": 1, "text": "a \"[\" in a string is no nesting"})");
    auto file = dir / "Quorvel" / "defaults.json";
    fs::create_directories(file.parent_path());
    // The link target is relative, so it resolves from the link's own folder.
    fs::create_symlink("../dotfiles/quorvel.json", file);

    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.damage().has_value());
    EXPECT_TRUE(defaults.setBoolean("flag", true));
    // The write must replace the target, leaving the link in place as a link.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readJson(real)["kept"], 1);
    EXPECT_EQ(readJson(real)["flag"], true);
    std::size_t entries = 0;
    // Counts the entries in the target's folder; only the target may be there.
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(real.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside the target";

    // A damaged target is kept aside beside the target, and the link still leads to the file.
    writeFile(real, "not json");
    UserDefaults damaged(file);
    ASSERT_TRUE(damaged.damage().has_value());
    // The kept copy goes beside the target and not beside the link.
    EXPECT_EQ(damaged.damage()->keptAs.parent_path(), real.parent_path());
    EXPECT_TRUE(damaged.setBoolean("flag", false));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readJson(real), (nlohmann::json{{"flag", false}}));
    EXPECT_EQ(test::readFile(damaged.damage()->keptAs), "not json");
}

TEST(UserDefaultsLinkTest, AMissingFileIsNoDamage) {
    test::TempDir dir;
    EXPECT_FALSE(UserDefaults(dir / "Quorvel" / "defaults.json").damage().has_value());
    // The link points at a file that does not exist.
    fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
    UserDefaults dangling(dir / "dangling.json");
    EXPECT_FALSE(dangling.damage().has_value());
    EXPECT_TRUE(dangling.setString("a", "b"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));
    // Writing through the dangling link creates its target.
    EXPECT_EQ(readJson(dir / "nowhere.json"), (nlohmann::json{{"a", "b"}}));
}

}  // namespace

// A copy kept earlier must survive a second damaged file found in the same second. The names a
// copy of this second (or the next few, should the clock tick) would take are already taken.
TEST(UserDefaultsDamageKeepTest, ASecondDamagedFileNeverReplacesAnEarlierKeptCopy) {
    test::TempDir dir;
    const auto file = dir / "Quorvel" / "defaults.json";
    std::vector<fs::path> earlier;
    // Makes kept copies under the names this second and the next three would get, using the same
    // timestamp format. Whichever second the open falls into, its name is already taken.
    GDateTime* now = g_date_time_new_now_local();
    for (int second = 0; second < 4; ++second) {
        GDateTime* then = g_date_time_add_seconds(now, second);
        gchar* stamp = g_date_time_format(then, "%Y%m%d-%H%M%S");
        earlier.push_back(file.string() + ".damaged-" + stamp);
        g_free(stamp);
        g_date_time_unref(then);
        writeFile(earlier.back(), "earlier " + std::to_string(second));
    }
    g_date_time_unref(now);
    writeFile(file, "{second damage");

    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.damage().has_value());
    ASSERT_TRUE(defaults.setString("new", "value"));
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(test::readFile(earlier[i]), "earlier " + std::to_string(i));
    }
    // The new copy must have gone to a name other than the four taken ones.
    EXPECT_EQ(test::readFile(defaults.damage()->keptAs), "{second damage");
}
