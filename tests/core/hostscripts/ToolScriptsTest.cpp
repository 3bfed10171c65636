// The host tools' scripts and the file browser's look-ups on every host shell: Host Info's
// figures, the key install, the file search with each tool, and a folder's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/files/DirectorySizes.h"
#include "core/files/FileSearch.h"
#include "core/hosttools/HostInfoRunner.h"
#include "core/hosttools/SSHKeyInstall.h"
#include "support/HostShell.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::HostShell;

class ToolScripts : public ::testing::TestWithParam<HostShell> {
  protected:
    ProcessRunner::Result run(const std::string& script,
                              const std::vector<fs::path>& programs = {}) {
        return test::runOnHost(GetParam(), test::sentAsRun(script), {home.path(), programs, true});
    }
    // A stand-in for one of the host's programs, in a folder searched first.
    fs::path standIn(const std::string& name, const std::string& body) {
        const auto folder = tools.path() / name;
        fs::create_directories(folder);
        test::writeFile(folder / name, "#!/bin/sh\n" + body);
        fs::permissions(folder / name, fs::perms::owner_all);
        return folder;
    }
    test::TempDir home;
    test::TempDir tools;
};

// As the program sends it to a host: decoded there and run by that host's sh.
TEST_P(ToolScripts, HostInfoReportsEverySection) {
    HostInfoRunner runner{HostInfoRunner::Remote{"host", 22, {}}};
    const auto result = run(runner.commandLine(true).arguments.back());
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto info = HostInfoRunner::interpret(result);
    for (const std::string section :
         {"===PLATFORM===\nLinux\n", "===OS===", "===UPTIME===", "===DISK===", "===MEM===",
          "===CPU===", "===NET===", "===END==="})
        EXPECT_NE(result.standardOutput.find(section), std::string::npos) << section;
    // The quick run leaves the update check out.
    EXPECT_EQ(result.standardOutput.find("===UPDATES==="), std::string::npos);
    EXPECT_GT(info.memoryTotalBytes.value_or(0), 0);
}

TEST_P(ToolScripts, KeyInstallAddsTheKeyOnce) {
    const SSHKeyInstall::PublicKey key{"id_ed25519.pub", "ssh-ed25519 AAAAC3Nz+/== it's mine",
                                       "AAAAC3Nz+/=="};
    const auto keys = home / ".ssh/authorized_keys";
    struct Case {
        std::string before;  // the file's text; none where "-"
        std::string marker, after;
    };
    const Case cases[] = {
        {"-", SSHKeyInstall::kAddedMarker, key.line + "\n"},
        // A last line without its line break gets one first.
        {"ssh-rsa AAAAB3 old", SSHKeyInstall::kAddedMarker,
         "ssh-rsa AAAAB3 old\n" + key.line + "\n"},
        {key.line + "\n", SSHKeyInstall::kPresentMarker, key.line + "\n"},
        // A key in a comment is not installed.
        {"# " + key.line + "\n", SSHKeyInstall::kAddedMarker,
         "# " + key.line + "\n" + key.line + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        fs::remove_all(home / ".ssh");
        if (c.before != "-") {
            fs::create_directories(home / ".ssh");
            test::writeFile(keys, c.before);
        }
        const auto result = run(SSHKeyInstall::installScript(key));
        EXPECT_EQ(SSHKeyInstall::outcome(CommandOutcome::from(result, false)).kind,
                  c.marker == SSHKeyInstall::kAddedMarker
                      ? SSHKeyInstall::Outcome::Kind::added
                      : SSHKeyInstall::Outcome::Kind::alreadyPresent)
            << result.standardOutput << result.standardError;
        EXPECT_EQ(test::readFile(keys), c.after);
        // A folder it makes is private.
        if (c.before == "-") {
            EXPECT_EQ(fs::status(home / ".ssh").permissions() & fs::perms::all,
                      fs::perms::owner_all);
        }
    }
}

// Each tool gets the term as one word whatever it holds, NUL-ended hits where head counts
// them, and no more than one over the most the browser shows.
TEST_P(ToolScripts, SearchHandsTheTermToEachTool) {
    // Stand-ins do not reach busybox ash's own find.
    if (GetParam().sh == "busybox ash") GTEST_SKIP() << "busybox ash runs its own applets first";
    const std::string printsItsWords =
        "if [ \"$#\" -gt 4 ] || [ \"$4\" != many ]; then printf '%s\\0' \"$@\"; exit; fi\n"
        "i=0; while [ $i -lt 600 ]; do printf '/hit/%s\\0' $i; i=$((i + 1)); done\n";
    std::vector<fs::path> programs;
    for (const std::string tool : {"mdfind", "plocate", "locate", "find"})
        programs.push_back(standIn(tool, printsItsWords));
    using std::string_literals::operator""s;
    struct Case {
        SearchBackend backend;
        std::string term, words;
    };
    const Case cases[] = {
        {SearchBackend::spotlight, "notes.txt", "-0\0-name\0notes.txt\0"s},
        {SearchBackend::plocate, "it's", "-0\0-i\0--\0it's\0"s},
        {SearchBackend::locate, "", "-0\0-i\0--\0\0"s},
        {SearchBackend::locate, "$(reboot) ~ *", "-0\0-i\0--\0$(reboot) ~ *\0"s},
        {SearchBackend::find, "no'tes",
         "/\0(\0-path\0/proc\0-o\0-path\0/sys\0-o\0-path\0/dev\0)\0-prune\0-o\0-iname\0*no'tes*\0-print0\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        const auto result = run(FileSearch::command(c.backend, c.term), programs);
        EXPECT_EQ(result.standardOutput, c.words);
    }
    const auto many = run(FileSearch::command(SearchBackend::locate, "many"), programs);
    EXPECT_EQ(std::count(many.standardOutput.begin(), many.standardOutput.end(), '\0'),
              static_cast<long>(FileSearch::kMaxHits + 1));
}

TEST_P(ToolScripts, SearchProbeNamesTheToolTheHostHas) {
    const struct {
        std::vector<std::string> tools;
        std::string named;
    } cases[] = {
        {{"mdfind", "plocate", "locate"}, "spotlight\n"},
        {{"plocate", "locate"}, "plocate\n"},
        {{"locate"}, "locate\n"},
        {{}, "find\n"},
    };
    for (const auto& c : cases) {
        test::TempDir only;
        for (const auto& tool : c.tools) {
            test::writeFile(only / tool, "#!/bin/sh\n");
            fs::permissions(only / tool, fs::perms::owner_all);
        }
        // Only the stand-ins: no real tool of this computer answers.
        const auto result = run("PATH=" + only.path().string() + "\n" + FileSearch::probeScript());
        EXPECT_EQ(result.standardOutput, c.named) << result.standardError;
    }
}

TEST_P(ToolScripts, FolderSizeIsOneNulEndedTotal) {
    const auto folder = home / "it's a\nfolder";
    fs::create_directories(folder / "inner");
    test::writeFile(folder / "inner/data", std::string(40000, 'x'));
    const auto result = run(DirectorySizes::duCommand(folder.string()));
    ASSERT_EQ(result.status, 0) << result.standardError;
    const std::string& out = result.standardOutput;
    ASSERT_FALSE(out.empty());
    // busybox du cannot end its total with NUL: a line then.
    EXPECT_EQ(out.back(), GetParam().sh == "busybox ash" ? '\n' : '\0');
    const std::string named = std::string("\t").append(folder.string());
    EXPECT_NE(out.find(named), std::string::npos);
    EXPECT_GE(std::stoll(out), 40);
    // Told du can, the run asks no more and gives the same.
    if (out.back() == '\0') {
        EXPECT_EQ(run(DirectorySizes::duCommand(folder.string(), true)).standardOutput, out);
    }
}

INSTANTIATE_TEST_SUITE_P(HostShells, ToolScripts, ::testing::ValuesIn(test::hostShells()),
                         [](const auto& info) { return test::testName(info.param); });

}  // namespace
}  // namespace quorvel
