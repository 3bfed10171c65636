// An upload's steps on the host (UploadPrepare.sh, UploadPlace.sh, UploadSettle.sh,
// UploadRemoval.sh, UploadCollisions.sh) on every host shell, each branch reached on this
// computer: a mv that fails where the test says stands in for a host that refuses a move.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/files/UploadCollisions.h"
#include "core/files/UploadScripts.h"
#include "support/HostShell.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::HostShell;
using Replaces = StagedUpload::Replaces;

class UploadScript : public ::testing::TestWithParam<HostShell> {
  protected:
    UploadScript() { fs::create_directories(dest); }

    // A step that the program runs through the run's program, as runContained does.
    ProcessRunner::Result step(const std::string& script) {
        return test::runOnHost(GetParam(), test::sentAsRun(script), {home.path(), {}, true});
    }
    // The placing, sent whole to a plain sh -s, as runDetached does; mv fails for a source
    // that matches failingMoves (a case pattern).
    ProcessRunner::Result placing(const std::string& text, const std::string& failingMoves = "") {
        std::vector<fs::path> programs;
        if (!failingMoves.empty()) {
            test::writeFile(tools / "mv",
                            "#!/bin/sh\nfrom= seen=\n"
                            "for a; do if [ -n \"$seen\" ]; then from=$a; break; fi; "
                            "[ \"$a\" = -- ] && seen=1; done\n"
                            "case $from in " +
                                failingMoves +
                                ") exit 1 ;; esac\n"
                                "exec /bin/mv \"$@\"\n");
            fs::permissions(tools / "mv", fs::perms::owner_all);
            programs.push_back(tools.path());
        }
        return test::runOnHost(GetParam(), text, {home.path(), programs, false});
    }
    std::string prepared(std::size_t groups) {
        const auto result = step(UploadScripts::prepare(place, groups));
        EXPECT_EQ(result.status, 0) << result.standardError;
        return result.standardOutput;
    }
    fs::path hidden() const { return dest / place.name; }
    // A staged item: a file holding text, or a folder holding a file of that name.
    void stage(const std::string& name, const std::string& text, bool folder) {
        if (folder) {
            fs::create_directories(hidden() / "0" / name);
            test::writeFile(hidden() / "0" / name / text, text);
        } else {
            test::writeFile(hidden() / "0" / name, text);
        }
    }

    test::TempDir home;
    test::TempDir tools;
    fs::path dest = home / "dest";
    StagedUpload::Place place{"~/dest", StagedUpload::stagingName()};
};

TEST_P(UploadScript, PrepareMakesTheHiddenFolderAndClearsStaleOnes) {
    const auto hour = std::chrono::hours(1);
    for (const std::string name : {"stale", "fresh", "keeps"})
        fs::create_directories(dest / (std::string(StagedUpload::kPrefix) + name));
    fs::create_directories(dest / (std::string(StagedUpload::kPrefix) + "keeps/old-0"));
    test::writeFile(dest / (std::string(StagedUpload::kPrefix) + "stale/0"), "cut copy");
    for (const std::string path : {"stale", "stale/0", "keeps", "keeps/old-0"}) {
        const auto at = dest / (std::string(StagedUpload::kPrefix) + path);
        fs::last_write_time(at, fs::last_write_time(at) - hour);
    }
    EXPECT_EQ(prepared(2), fs::canonical(dest).string() + "x");
    EXPECT_TRUE(fs::is_directory(hidden() / "0"));
    EXPECT_TRUE(fs::is_directory(hidden() / "1"));
    EXPECT_FALSE(fs::exists(hidden() / "2"));
    EXPECT_FALSE(fs::exists(dest / (std::string(StagedUpload::kPrefix) + "stale")));
    EXPECT_TRUE(fs::exists(dest / (std::string(StagedUpload::kPrefix) + "fresh")));
    EXPECT_TRUE(fs::exists(dest / (std::string(StagedUpload::kPrefix) + "keeps")));
}

TEST_P(UploadScript, PlacingPutsEachItemInItsPlace) {
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> before;  // the target folder as it was
        std::string name;
        bool folder;
        Replaces replaces;
        std::string failingMoves;
        std::string report;
        int status;
        std::function<void(const fs::path& dest, const fs::path& hidden)> after;
    };
    const auto file = [](const std::string& name, const std::string& text) {
        return [=](const fs::path& at) { test::writeFile(at / name, text); };
    };
    const auto oldFolder = [](const fs::path& at) {
        fs::create_directories(at / "thing");
        test::writeFile(at / "thing/old.txt", "old");
    };
    const Case cases[] = {
        {"a new name", [](const fs::path&) {}, "new.txt", false, Replaces::none, "",
         "placed 0\nend\n", 0,
         [](const fs::path& d, const fs::path& h) {
             EXPECT_EQ(test::readFile(d / "new.txt"), "new.txt");
             EXPECT_FALSE(fs::exists(h));
         }},
        {"a name taken meanwhile", file("new.txt", "theirs"), "new.txt", false, Replaces::none, "",
         "taken 0\nend\n", 0,
         [](const fs::path& d, const fs::path& h) {
             EXPECT_EQ(test::readFile(d / "new.txt"), "theirs");
             EXPECT_TRUE(fs::exists(h / "placing/report"));
         }},
        {"a file over a file, through its link",
         [](const fs::path& at) {
             test::writeFile(at / "real.txt", "old");
             fs::permissions(at / "real.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read);
             fs::create_symlink("real.txt", at / "link.txt");
         },
         "link.txt", false, Replaces::file, "", "placed 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) {
             EXPECT_TRUE(fs::is_symlink(d / "link.txt"));
             EXPECT_EQ(test::readFile(d / "real.txt"), "link.txt");
             EXPECT_EQ(fs::status(d / "real.txt").permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
        {"an edit's file that is a folder now",
         [](const fs::path& at) { fs::create_directories(at / "edit.txt"); }, "edit.txt", false,
         Replaces::file, "", "notfile 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) { EXPECT_TRUE(fs::is_directory(d / "edit.txt")); }},
        {"Replace swaps a folder", oldFolder, "thing", true, Replaces::anything, "",
         "placed 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) {
             EXPECT_TRUE(fs::exists(d / "thing/thing"));
             EXPECT_FALSE(fs::exists(d / "thing/old.txt"));
         }},
        {"Replace puts the old item back where the new one cannot take its name", oldFolder,
         "thing", true, Replaces::anything, "*/0/thing", "failed 0\nend\n", 1,
         [](const fs::path& d, const fs::path& h) {
             EXPECT_EQ(test::readFile(d / "thing/old.txt"), "old");
             EXPECT_FALSE(fs::exists(h / "old-0"));
         }},
        {"Replace keeps the old item where it cannot go back either", oldFolder, "thing", true,
         Replaces::anything, "*/0/thing|*/old-0", "kept 0\nfailed 0\nend\n", 1,
         [](const fs::path& d, const fs::path& h) {
             EXPECT_FALSE(fs::exists(d / "thing"));
             EXPECT_EQ(test::readFile(h / "old-0/old.txt"), "old");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // busybox ash runs its own mv, whatever the PATH holds.
        if (!c.failingMoves.empty() && GetParam().sh == "busybox ash") continue;
        fs::remove_all(dest);
        fs::create_directories(dest);
        place.name = StagedUpload::stagingName();
        c.before(dest);
        prepared(1);
        stage(c.name, c.name, c.folder);
        const std::vector<StagedUpload::Item> items{{dest / c.name, c.name, c.replaces}};
        const auto result = placing(UploadScripts::finish(place, items, {0}), c.failingMoves);
        EXPECT_EQ(result.standardOutput, c.report) << result.standardError;
        EXPECT_EQ(result.status, c.status);
        c.after(dest, hidden());
    }
}

// The placing is one block: a text cut short on its way to the host runs none of it.
TEST_P(UploadScript, PlacingCutShortPlacesNothing) {
    prepared(1);
    stage("new.txt", "new", false);
    const std::vector<StagedUpload::Item> items{{dest / "new.txt", "new.txt", Replaces::none}};
    const auto text = UploadScripts::finish(place, items, {0});
    const auto cut = text.substr(0, text.find("\nnote end\n") + 1);
    const auto result = placing(cut);
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(fs::exists(dest / "new.txt"));
    EXPECT_FALSE(fs::exists(hidden() / "placing"));
    EXPECT_TRUE(fs::exists(hidden() / "0/new.txt"));
}

TEST_P(UploadScript, SettleTellsHowThePlacingEnded) {
    const std::string where = "where\n" + fs::canonical(dest).string() + "x";
    struct Case {
        std::string what;
        std::function<void()> before;
        std::string folder, answer;
        bool hiddenLeft;
    };
    const Case cases[] = {
        {"every item placed", [] {}, "~/dest", "gone\n", false},
        {"never started", [&] { prepared(1); }, "~/dest", "unstarted\n", false},
        {"ended with a report",
         [&] {
             prepared(1);
             fs::create_directories(hidden() / "placing");
             test::writeFile(hidden() / "placing/report", "placed 0\ntaken 1\nend\n");
         },
         dest.string(), "placed 0\ntaken 1\nend\n" + where, true},
        {"the folder gone", [] {}, (home / "missing").string(), "nofolder\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        place.name = StagedUpload::stagingName();
        c.before();
        place.folder = c.folder;
        const auto result = step(UploadScripts::settle(place));
        EXPECT_EQ(result.standardOutput, c.answer) << result.standardError;
        EXPECT_EQ(fs::exists(hidden()), c.hiddenLeft);
        place.folder = "~/dest";
    }
}

TEST_P(UploadScript, RemovalLeavesWhatAPlacingOwns) {
    const StagedUpload::Place plain{dest.string(), StagedUpload::stagingName()};
    const StagedUpload::Place running{"~/dest", StagedUpload::stagingName()};
    const StagedUpload::Place gone{"~", StagedUpload::stagingName()};
    fs::create_directories(dest / plain.name / "0");
    fs::create_directories(dest / running.name / "placing");
    test::writeFile(dest / plain.name / "0/a.txt", "staged");
    test::writeFile(dest / running.name / "placing/report", "placed 0\n");
    const auto result = step(UploadScripts::removal({plain, running, gone}, "no such run"));
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput.rfind("space ", 0), 0u) << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find("space ", 1), std::string::npos);
    EXPECT_FALSE(fs::exists(dest / plain.name));
    EXPECT_TRUE(fs::exists(dest / running.name / "placing/report"));
}

// The first free number for each taken name, in every way a folder is written.
TEST_P(UploadScript, CollisionsFindTheFirstFreeName) {
    const std::vector<UploadCollisions::Item> items = {{"a.txt", "a.txt", false},
                                                       {"b.txt", "b.txt", false},
                                                       {"it's odd", "it's odd", false},
                                                       {"pics", "pics", true}};
    for (const auto& [folder, at] : std::vector<std::pair<std::string, fs::path>>{
             {"~/dest", dest}, {dest.string(), dest}, {"", home.path()}, {"~", home.path()}}) {
        SCOPED_TRACE(folder);
        test::writeFile(at / "a.txt", "a");
        test::writeFile(at / "a (1).txt", "a 1");
        test::writeFile(at / "it's odd", "odd");
        fs::create_directories(at / "pics");
        const auto result = step(UploadCollisions::probeScript(items, folder));
        EXPECT_EQ(result.status, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "0 2\n2 1\n3 1\n");
    }
    const auto missing = step(UploadCollisions::probeScript(items, "~/missing"));
    EXPECT_EQ(missing.status, 1);
}

INSTANTIATE_TEST_SUITE_P(HostShells, UploadScript, ::testing::ValuesIn(test::hostShells()),
                         [](const auto& info) { return test::testName(info.param); });

}  // namespace
}  // namespace quorvel
