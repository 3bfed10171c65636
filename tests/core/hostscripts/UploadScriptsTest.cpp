// An upload's steps on the host (UploadPrepare.sh, UploadPlace.sh, UploadSettle.sh,
// UploadRemoval.sh, UploadCollisions.sh) on every host shell, each branch reached on this
// computer: a mv that fails where the test says stands in for a host that refuses a move.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // dest must exist before any step runs; the tests rebuild it with remove_all and
    // create_directories where a case needs an empty one.
    UploadScript() { fs::create_directories(dest); }

    // A step that the program runs through the run's program, as runContained does.
    ProcessRunner::Result step(const std::string& script) {
        // Runs the script under the current host shell with home as the host's home and no extra
        // programs, so ~/dest in place resolves to dest, as the canonical path that prepare prints
        // shows.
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
            // Owner permissions include execute, which the run needs to start the script as mv.
            fs::permissions(tools / "mv", fs::perms::owner_all);
            // tools is passed to the run so this mv is the one found; busybox ash runs its own mv
            // regardless, which is why the placing test skips failing cases there.
            programs.push_back(tools.path());
        }
        // With no failingMoves, programs stays empty and the system mv does every move.
        return test::runOnHost(GetParam(), text, {home.path(), programs, false});
    }
    std::string prepared(std::size_t groups) {
        // A failed prepare is only recorded (EXPECT, not ASSERT), so the test still goes on to its
        // own checks.
        const auto result = step(UploadScripts::prepare(place, groups));
        EXPECT_EQ(result.status, 0) << result.standardError;
        return result.standardOutput;
    }
    // Follows place.name, so after a test gives place a new name this names the new staging
    // folder.
    fs::path hidden() const { return dest / place.name; }
    // What the Replace question is told stands under name in dest.
    std::string standing(const std::string& name) {
        // Asks the collision probe about this one name in ~/dest; an empty result means nothing
        // stands there, and then the item carries an empty standing.
        const auto found = UploadCollisions::parse(
            step(UploadCollisions::probeScript({{name, name, false}}, "~/dest")).standardOutput, 1);
        return found.empty() ? "" : found.front().standing;
    }
    // A staged item: a file holding text, or a folder holding a file of that name.
    void stage(const std::string& name, const std::string& text, bool folder) {
        // A staged folder holds a file named after text, so staging thing as a folder yields
        // 0/thing/thing, which the Replace cases look for after placing.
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
    // Each fixture starts with a fresh staging name; tests that loop reassign place.name so each
    // case works in its own staging folder.
    StagedUpload::Place place{"~/dest", StagedUpload::stagingName()};
};

// Only what an upload made goes, once it stood unchanged for a while: a folder named as the
// program names them, holding its mark. The old fault: a folder of the user's whose name merely
// started alike was removed with what it held.
TEST_P(UploadScript, PrepareMakesTheHiddenFolderAndClearsStaleOnes) {
    // Runs prepare under another name to make a marked staging folder, then restores place.name so
    // hidden() still means the folder of the final prepare.
    const auto made = [&](const std::string& name) {
        const auto before = place.name;
        place.name = name;
        prepared(1);
        place.name = before;
        return dest / name;
    };
    // Marked, holding a part and backdated below: expected to be removed.
    const auto stale = made(StagedUpload::stagingName());
    test::writeFile(stale / "0/part", "cut copy");
    // Marked but never backdated, so too recent to be taken for a cut upload.
    const auto fresh = made(StagedUpload::stagingName());
    // Backdated, but old-0 inside is where a Replace keeps an old item it could not put back, so
    // the folder must stay.
    const auto keeps = made(StagedUpload::stagingName());
    fs::create_directories(keeps / "old-0");
    // Renamed with a -gone suffix and backdated: expected to be removed along with the stale one.
    const auto leaving = made(StagedUpload::stagingName());
    fs::rename(leaving, dest / (leaving.filename().string() + "-gone"));
    // Starts like a staging name but was made by hand, holding a file of the user's.
    const auto mine = dest / (std::string(StagedUpload::kPrefix) + "mine");
    fs::create_directories(mine);
    test::writeFile(mine / "keep.txt", "mine");
    // Named as the program names them, but without the mark, or with another folder's.
    const auto unmarked = dest / StagedUpload::stagingName();
    fs::create_directories(unmarked / "0");
    // The mark copied from fresh names fresh, not this folder, so it does not count as this
    // folder's mark.
    const auto copied = dest / StagedUpload::stagingName();
    fs::create_directories(copied);
    fs::copy_file(fresh / "mark", copied / "mark");
    // Older than an upload waits for before it takes a folder for a cut one.
    const auto then =
        fs::file_time_type::clock::now() - std::chrono::minutes(2 * StagedUpload::kStaleMinutes);
    for (const auto& folder :
         {stale, keeps, dest / (leaving.filename().string() + "-gone"), mine, unmarked, copied}) {
        // Entries and folders alike are backdated, so none is kept for something inside looking
        // new.
        for (const auto& item : fs::recursive_directory_iterator(folder))
            fs::last_write_time(item.path(), then);
        fs::last_write_time(folder, then);
    }

    // Two groups give folders 0 and 1 only; the output is the canonical dest followed by x.
    EXPECT_EQ(prepared(2), fs::canonical(dest).string() + "x");
    EXPECT_TRUE(fs::is_directory(hidden() / "0"));
    EXPECT_TRUE(fs::is_directory(hidden() / "1"));
    EXPECT_FALSE(fs::exists(hidden() / "2"));
    // The mark holds the folder's own name and a newline, which copied's mark does not match.
    EXPECT_EQ(test::readFile(hidden() / "mark"), place.name + "\n");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(dest / (leaving.filename().string() + "-gone")));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(keeps / "old-0"));
    EXPECT_EQ(test::readFile(mine / "keep.txt"), "mine");
    EXPECT_TRUE(fs::exists(unmarked / "0"));
    EXPECT_TRUE(fs::exists(copied / "mark"));
}

TEST_P(UploadScript, PlacingPutsEachItemInItsPlace) {
    // Each case sets up dest, stages one item, runs the placing and checks the report, the exit
    // status and what is left; a report is one "<word> <item index>" line per event, ended by end.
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
        // What must still stand under the name ("this folder": the one before() made).
        std::string standing = {};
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
             // The staged file holds its own name as text, because stage gets c.name twice.
             EXPECT_EQ(test::readFile(d / "new.txt"), "new.txt");
             EXPECT_FALSE(fs::exists(h));
         }},
        {"a name taken meanwhile", file("new.txt", "theirs"), "new.txt", false, Replaces::none, "",
         "taken 0\nend\n", 0,
         [](const fs::path& d, const fs::path& h) {
             EXPECT_EQ(test::readFile(d / "new.txt"), "theirs");
             // A taken name leaves the staging folder and its report behind instead of
             // overwriting.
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
        {"Replace swaps the very folder it was asked about", oldFolder, "thing", true,
         Replaces::anything, "", "placed 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) {
             EXPECT_TRUE(fs::exists(d / "thing/thing"));
             EXPECT_FALSE(fs::exists(d / "thing/old.txt"));
         },
         "this folder"},
        {"Replace of a file keeps a folder that took its name",
         [](const fs::path& at) {
             // The item was probed as a file but a folder stands there now, so the placing reports
             // changed and touches nothing.
             fs::create_directories(at / "tgt.bin");
             test::writeFile(at / "tgt.bin/precious.txt", "precious");
         },
         "tgt.bin", false, Replaces::anything, "", "changed 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) {
             EXPECT_EQ(test::readFile(d / "tgt.bin/precious.txt"), "precious");
         },
         "file"},
        {"Replace of a folder keeps another folder made under its name", oldFolder, "thing", true,
         Replaces::anything, "", "changed 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) {
             EXPECT_EQ(test::readFile(d / "thing/old.txt"), "old");
         },
         "folder:0"},
        {"Replace of a folder keeps a file made under its name", file("thing", "a file now"),
         "thing", true, Replaces::anything, "", "changed 0\nend\n", 0,
         [](const fs::path& d, const fs::path&) {
             EXPECT_EQ(test::readFile(d / "thing"), "a file now");
         },
         "folder:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // busybox ash runs its own mv, whatever the PATH holds.
        if (!c.failingMoves.empty() && GetParam().sh == "busybox ash") continue;
        // A fresh dest and staging name per case keep earlier cases' leftovers out of this one.
        fs::remove_all(dest);
        fs::create_directories(dest);
        place.name = StagedUpload::stagingName();
        c.before(dest);
        prepared(1);
        stage(c.name, c.name, c.folder);
        const std::vector<StagedUpload::Item> items{
            {dest / c.name, c.name, c.replaces,
             c.standing == "this folder" ? standing(c.name) : c.standing}};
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
    // Keeps the text up to and including the newline before the note end line, so the run sees a
    // placing without its end.
    const auto cut = text.substr(0, text.find("\nnote end\n") + 1);
    const auto result = placing(cut);
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(fs::exists(dest / "new.txt"));
    EXPECT_FALSE(fs::exists(hidden() / "placing"));
    // The staged item is still where prepare's group 0 holds it.
    EXPECT_TRUE(fs::exists(hidden() / "0/new.txt"));
}

TEST_P(UploadScript, SettleTellsHowThePlacingEnded) {
    // The same line prepare printed: the canonical dest plus x, preceded by where.
    const std::string where = "where\n" + fs::canonical(dest).string() + "x";
    struct Case {
        std::string what;
        std::function<void()> before;
        std::string folder, answer;
        bool hiddenLeft;
    };
    // Empty before() leaves no staging folder for the new name, giving gone; a prepared folder
    // with no placing gives unstarted; both are removed, while a folder with a report keeps it and
    // echoes the report.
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
        // A new name per case, so one case's staging folder cannot answer for another.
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
    // One staging folder named by its absolute path with a staged file, one under ~ form holding a
    // placing report, and one whose folder was never made.
    const StagedUpload::Place plain{dest.string(), StagedUpload::stagingName()};
    const StagedUpload::Place running{"~/dest", StagedUpload::stagingName()};
    const StagedUpload::Place gone{"~", StagedUpload::stagingName()};
    fs::create_directories(dest / plain.name / "0");
    fs::create_directories(dest / running.name / "placing");
    test::writeFile(dest / plain.name / "0/a.txt", "staged");
    test::writeFile(dest / running.name / "placing/report", "placed 0\n");
    const auto result = step(UploadScripts::removal({plain, running, gone}, "no such run"));
    EXPECT_EQ(result.status, 0) << result.standardError;
    // Output starts with one space line and holds no second one.
    EXPECT_EQ(result.standardOutput.rfind("space ", 0), 0u) << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find("space ", 1), std::string::npos);
    EXPECT_FALSE(fs::exists(dest / plain.name));
    // Only the folder with a placing report stays.
    EXPECT_TRUE(fs::exists(dest / running.name / "placing/report"));
}

// The first free number for each taken name, and what stands under it (a link is what it
// leads to), in every way a folder is written.
TEST_P(UploadScript, CollisionsFindTheFirstFreeName) {
    // b.txt is never made, so four of five items collide.
    const std::vector<UploadCollisions::Item> items = {{"a.txt", "a.txt", false},
                                                       {"b.txt", "b.txt", false},
                                                       {"it's odd", "it's odd", false},
                                                       {"pics", "pics", true},
                                                       {"gone", "gone", false}};
    // The same checks with the folder written four ways; "" and "~" both mean home.
    for (const auto& [folder, at] : std::vector<std::pair<std::string, fs::path>>{
             {"~/dest", dest}, {dest.string(), dest}, {"", home.path()}, {"~", home.path()}}) {
        SCOPED_TRACE(folder);
        // a.txt and a (1).txt both exist, so a.txt's first free number is 2.
        test::writeFile(at / "a.txt", "a");
        test::writeFile(at / "a (1).txt", "a 1");
        test::writeFile(at / "it's odd", "odd");
        fs::create_directories(at / "pics");
        // Removed first because home is used twice over, and create_symlink fails where the name
        // already exists.
        fs::remove(at / "it's odd");
        fs::create_symlink("a.txt", at / "it's odd");
        fs::remove(at / "gone");
        // A link to nothing is reported as other; the link to a.txt is reported as the file it
        // leads to.
        fs::create_symlink("nowhere", at / "gone");
        const auto result = step(UploadCollisions::probeScript(items, folder));
        EXPECT_EQ(result.status, 0) << result.standardError;
        auto found = UploadCollisions::parse(result.standardOutput, items.size());
        ASSERT_EQ(found.size(), 4u) << result.standardOutput;
        // A folder is told by its number (and its birth time where the host knows it).
        struct stat pics {};
        ASSERT_EQ(::stat((at / "pics").c_str(), &pics), 0);
        EXPECT_TRUE(
            (found[2].standing + ":").starts_with("folder:" + std::to_string(pics.st_ino) + ":"))
            << found[2].standing;
        // Cut to folder so the whole list can be compared at once.
        found[2].standing = "folder";
        EXPECT_EQ(found, (std::vector<UploadCollisions::Collision>{
                             {0, 2, "file"}, {2, 1, "file"}, {3, 1, "folder"}, {4, 1, "other"}}));
    }
    const auto missing = step(UploadCollisions::probeScript(items, "~/missing"));
    // A folder that does not exist makes the probe exit with status 1.
    EXPECT_EQ(missing.status, 1);
}

// Each test runs once per shell from test::hostShells(), named by test::testName.
INSTANTIATE_TEST_SUITE_P(HostShells, UploadScript, ::testing::ValuesIn(test::hostShells()),
                         [](const auto& info) { return test::testName(info.param); });

}  // namespace
}  // namespace quorvel
