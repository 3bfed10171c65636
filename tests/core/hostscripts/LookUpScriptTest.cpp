// The agent's look-up (NameLookup.sh), each of its functions on every host shell, in a folder
// with files, links, a tree with git's own folder, and names the report cannot carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/assistant/agent/NameLookup.h"
#include "support/HostShell.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::HostShell;

// The report with each "K" line (what a kept file is: its inode and times differ from run to
// run) as "K" alone.
std::string withoutIdentities(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out += (line.starts_with("K") ? "K" : line) + "\n";
    return out;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class LookUpScript : public ::testing::TestWithParam<HostShell> {
  protected:
    LookUpScript() {
        fs::create_directories(work / "sub");
        fs::create_directories(work / "tree/.git");
        fs::create_directories(work / "dev");
        test::writeFile(work / "notes.txt", "plain notes\n");
        test::writeFile(work / "settings.env",
                        "LOG_LEVEL=info\nDB_PASSWORD=hunter22\nnext\nlast\n");
        test::writeFile(work / "sub/deep.txt", "deep\n");
        test::writeFile(work / "tree/a.txt", "tree a\n");
        test::writeFile(work / "tree/.git/config", "git's own\n");
        test::writeFile(work / "nl\nname", "odd\n");
        fs::create_symlink("notes.txt", work / "lnk");
        fs::create_symlink("../notes.txt", work / "tree/up");
        fs::create_symlink("/dev/null", work / "dev/null");
        at = fs::canonical(work).string();
    }
    // The look-up's functions and then calls, in the folder work, as the run sends it.
    std::string report(const std::string& calls) {
        const auto result = test::runOnHost(
            GetParam(), test::sentAsRun("cd work || exit 1\n" + NameLookup::functions() + calls),
            {home.path(), {}, true});
        EXPECT_EQ(result.status, 0) << result.standardError;
        return result.standardOutput;
    }

    test::TempDir home;
    fs::path work = home / "work";
    std::string at;
};

TEST_P(LookUpScript, ReportsEachName) {
    struct Case {
        std::string calls, report;
    };
    const Case cases[] = {
        {"quorvel_name notes.txt", "L" + at + "/notes.txt\nP" + at + "/notes.txt\n"},
        {"quorvel_name " + at + "/sub/deep.txt",
         "L" + at + "/sub/deep.txt\nP" + at + "/sub/deep.txt\n"},
        {"quorvel_name missing.txt", ""},
        // A link: where it lies, then where it leads.
        {"quorvel_name lnk", "L" + at + "/lnk\nP" + at + "/lnk\nP" + at + "/notes.txt\n"},
        // A name the report's lines cannot carry.
        {"quorvel_name \"nl${quorvel_nl}name\"", "U\n"},
        // A word: the name it is, the value after "=", what follows each short option.
        {"quorvel_word N --file=notes.txt", "L" + at + "/notes.txt\nP" + at + "/notes.txt\n"},
        {"quorvel_word N -fnotes.txt", "L" + at + "/notes.txt\nP" + at + "/notes.txt\n"},
        // In the folder the command moved to, and back.
        {"if quorvel_in sub; then quorvel_name deep.txt; quorvel_back; fi; quorvel_name lnk",
         "L" + at + "/sub/deep.txt\nP" + at + "/sub/deep.txt\nL" + at + "/lnk\nP" + at + "/lnk\nP" +
             at + "/notes.txt\n"},
        {"quorvel_in missing || echo refused", "U\nrefused\n"},
        // What the kept files are and the lines of them the secret rules pick come last, the
        // line after each with them.
        {"quorvel_name notes.txt; quorvel_contents",
         "L" + at + "/notes.txt\nP" + at + "/notes.txt\nE\nF" + at + "/notes.txt\nK\nG\nS1\nZ\n"},
        {"quorvel_name settings.env; quorvel_contents",
         "L" + at + "/settings.env\nP" + at + "/settings.env\nE\nF" + at + "/settings.env\nK\nG\n" +
             at + "/settings.env:2:DB_PASSWORD=hunter22\n" + at + "/settings.env-3-next\nS0\nZ\n"},
        {"quorvel_name missing.txt; quorvel_contents", "E\n"},
        // What they are again, after the command.
        {"quorvel_name notes.txt >/dev/null; quorvel_name settings.env >/dev/null; quorvel_ids",
         "K\nK\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        EXPECT_EQ(withoutIdentities(report(c.calls)), c.report);
    }
}

// A tree's names in any order (find's), git's own folder left out; its files are judged, also
// through its links, unless only its names are.
TEST_P(LookUpScript, ReportsATree) {
    struct Case {
        std::string calls;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> names = {
        "L" + at + "/tree", "P" + at + "/tree", "T.", "T./a.txt", "T./up", "R" + at + "/notes.txt"};
    auto withContents = names;
    withContents.insert(withContents.end(), {"E", "F" + at + "/tree/a.txt", "F" + at + "/tree/up",
                                             "K", "K", "G", "S1", "Z"});
    auto namesOnly = names;
    namesOnly.push_back("E");
    const Case cases[] = {
        {"quorvel_tree tree T", names},
        {"quorvel_tree tree T; quorvel_contents", withContents},
        {"quorvel_tree tree H; quorvel_contents", namesOnly},
        // A link into /dev in a tree whose files are read: some never end.
        {"quorvel_tree dev T",
         {"L" + at + "/dev", "P" + at + "/dev", "T.", "T./null", "R/dev/null", "U"}},
        {"quorvel_tree dev H",
         {"L" + at + "/dev", "P" + at + "/dev", "T.", "T./null", "R/dev/null"}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.calls);
        std::sort(c.lines.begin(), c.lines.end());
        EXPECT_EQ(sortedLines(withoutIdentities(report(c.calls))), c.lines);
    }
}

// The most lines the report takes: a tree listed past them shows one line more, and no more.
TEST_P(LookUpScript, ListsATreeOneNamePastTheReportsEnd) {
    // mksh has no printf of its own: one process for each of the 20,001 lines takes minutes.
    if (GetParam().sh == "mksh") GTEST_SKIP() << "printf is a program of its own in mksh";
    fs::create_directories(work / "big");
    for (std::size_t i = 0; i < NameLookup::kMostReportLines + 5; ++i)
        std::ofstream(work / "big" / std::to_string(i));
    const auto lines = sortedLines(report("quorvel_tree big H"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("T"); }),
              static_cast<long>(NameLookup::kMostReportLines + 1));
}

INSTANTIATE_TEST_SUITE_P(HostShells, LookUpScript, ::testing::ValuesIn(test::hostShells()),
                         [](const auto& info) { return test::testName(info.param); });

}  // namespace
}  // namespace quorvel
