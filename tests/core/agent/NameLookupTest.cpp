// The look-up on the host alone: its script run by this computer's sh in a folder of plain
// names, and its report judged, with no rule before it and no output check after it. Each
// case has a clean twin that the look-up must vouch for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/assistant/agent/NameLookup.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/ShellQuoting.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = WaitReason::Kind;

const std::string kKey =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "QyNTUxOQAAACDmVmxNvvfTcK0xkYTTVUtJ3XOrlHc7Z6ILqVNZ/xPwwAAAAJgw1o6fMNaO\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

ReadName name(std::string word, bool expands = false, bool wholeTree = false) {
    return {std::move(word), std::nullopt, expands, wholeTree};
}

// Runs the look-up in the folder, with the folder as the home "~" expands to.
std::optional<WaitReason> lookUp(const fs::path& folder, const ReadNames& names) {
    const auto outcome = LocalToolRunner().run(
        "HOME=" + ShellQuoting::quoted(folder.string()) + "\n" + NameLookup::script(names),
        folder.string(), test::kWaitLimit, CancellationToken());
    EXPECT_EQ(outcome.status, 0) << outcome.standardError;
    return NameLookup::judge(names, outcome.standardOutput);
}

struct Case {
    const char* what;
    ReadNames names;
};

// The same names over a folder whose secret file holds a key, and over its clean twin.
void expectOnlyTheSecretHeldBack(const Case& c, const std::function<void(const fs::path&)>& make,
                                 const std::function<void(const fs::path&)>& makeTwin,
                                 Kind expected) {
    SCOPED_TRACE(c.what);
    test::TempDir secret;
    make(secret.path());
    const auto reason = lookUp(secret.path(), c.names);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(reason->kind, expected);
    test::TempDir clean;
    makeTwin(clean.path());
    EXPECT_EQ(lookUp(clean.path(), c.names), std::nullopt);
}

// Every file of a batch is judged, not the first alone, named one by one or by a glob.
TEST(NameLookupTest, EveryFileOfABatchIsJudged) {
    auto files = [](const std::string& last) {
        return [last](const fs::path& dir) {
            for (const char* plain : {"a.txt", "b.txt", "c.txt"}) write(dir / plain, "plain\n");
            write(dir / "d.txt", last);
        };
    };
    const Case named{"named", {{name("a.txt"), name("b.txt"), name("c.txt"), name("d.txt")}}};
    expectOnlyTheSecretHeldBack(named, files(kKey), files("plain\n"), Kind::secretContents);
    const Case glob{"glob", {{name("*.txt", true)}}};
    expectOnlyTheSecretHeldBack(glob, files(kKey), files("plain\n"), Kind::secretContents);
}

// A tree read whole is judged with what its links lead to, their contents too.
TEST(NameLookupTest, ATreesLinksAreJudgedByWhatTheyHold) {
    auto tree = [](const std::string& outside) {
        return [outside](const fs::path& dir) {
            write(dir / "docs/guide.txt", "plain\n");
            write(dir / "elsewhere/notes", outside);
            fs::create_symlink(dir / "elsewhere/notes", dir / "docs/notes");
        };
    };
    const Case docs{"tree", {{name("docs", false, true)}}};
    expectOnlyTheSecretHeldBack(docs, tree(kKey), tree("plain\n"), Kind::secretContents);
}

// "~" is the home of the shell the command runs in, in a word the shell expands and in a
// name read as it is (read_file's).
TEST(NameLookupTest, AHomeIsExpandedAsTheShellDoes) {
    auto home = [](const std::string& text) {
        return [text](const fs::path& dir) { write(dir / "qv-notes/plain.txt", text); };
    };
    for (const bool expands : {true, false}) {
        const Case tilde{expands ? "expanded" : "as it is",
                         {{name("~/qv-notes/plain.txt", expands)}}};
        expectOnlyTheSecretHeldBack(tilde, home(kKey), home("plain\n"), Kind::secretContents);
    }
}

// What lies deep in a file counts as much as its start: the whole file is judged, its lines
// picked out on the host.
TEST(NameLookupTest, TheWholeFileIsJudged) {
    auto padded = [](const std::string& tail) {
        return [tail](const fs::path& dir) {
            std::string text;
            while (text.size() < 1024 * 1024) text += "plain line of notes\n";
            write(dir / "notes.txt", text + tail);
        };
    };
    const Case whole{"whole", {{name("notes.txt")}}};
    expectOnlyTheSecretHeldBack(whole, padded(kKey), padded("plain\n"), Kind::secretContents);
}

// A plain name is judged by where it leads: a link into a folder of keys is a key's name,
// whatever the file holds.
TEST(NameLookupTest, ANameIsJudgedWhereItLeads) {
    auto linked = [](const std::string& folder) {
        return [folder](const fs::path& dir) {
            write(dir / folder / "github", "plain\n");
            fs::create_symlink(dir / folder / "github", dir / "deploy");
        };
    };
    const Case link{"link", {{name("deploy")}}};
    expectOnlyTheSecretHeldBack(link, linked(".ssh"), linked("keys"), Kind::secretName);
}

}  // namespace
}  // namespace quorvel
