// A plain file read by a reading program runs unasked, and its twin that reads a secret asks;
// what waits all the same says why, by a rule the README states. Run through the agent in
// auto-run read-only mode with this computer's shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AgentTestTabs.h"
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/ssh/LocalToolRunner.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::AgentTestTabs;
using Kind = WaitReason::Kind;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A project's folder: plain notes and their compressed and archived copies, a key kept under a
// plain name, and source files that only name secrets.
void makeFolder(const fs::path& dir) {
    std::string notes;
    for (int i = 0; i < 60; ++i) notes += "plain line " + std::to_string(i) + " of the notes\n";
    write(dir / "notes.txt", notes);
    write(dir / "secret.txt",
          "plain heading\n-----BEGIN OPENSSH PRIVATE KEY-----\n"
          "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
          "QyNTUxOQAAACDmVmxNvvfTcK0xkYTTVUtJ3XOrlHc7Z6ILqVNZ/xPwwAAAAJgw1o6fMNaO\n"
          "-----END OPENSSH PRIVATE KEY-----\n");
    write(dir / "a.txt", "plain apple\nplain cherry\n");
    write(dir / "b.txt", "plain banana\nplain cherry\n");
    write(dir / "words.txt", "plain\nplainly\nplan\n");
    write(dir / "dates.txt", "2024-01-01\n");
    write(dir / "prog.awk", "{ print \"plain\", $0 }\n");
    write(dir / ".env.example",
          "# Copy to .env and fill in. plain\nDB_HOST=localhost\nDB_PASSWORD=\n"
          "API_KEY=your-api-key-here\n");
    write(dir / "src/login.py",
          "import getpass\n# plain\npassword = getpass.getpass()\n"
          "token = os.environ[\"API_TOKEN\"]\n");
    const auto packed = LocalToolRunner().run("gzip -k notes.txt && tar cf archive.tar notes.txt",
                                              dir.string(), test::kWaitLimit, CancellationToken());
    ASSERT_EQ(packed.status, 0) << packed.standardError;
}

struct Use {
    std::string command;
    std::optional<Kind> waits;  // none: runs unasked
};

const Use kUses[] = {
    // plain reads by reading programs, and their twins that read the key
    {"date -f dates.txt", std::nullopt},
    {"cmp -l a.txt b.txt; echo plain", std::nullopt},
    {"comm a.txt b.txt", std::nullopt},
    {"comm secret.txt a.txt", Kind::secretContents},
    {"paste a.txt b.txt", std::nullopt},
    {"paste secret.txt a.txt", Kind::secretContents},
    {"look plain words.txt", std::nullopt},
    {"rev notes.txt", std::nullopt},
    {"rev secret.txt", Kind::secretContents},
    {"fold -w 10 notes.txt", std::nullopt},
    {"tail -c 760 notes.txt | rev", std::nullopt},
    {"tail -c 760 notes.txt | fold -w 10", std::nullopt},
    {"tail -c 760 notes.txt | base32", std::nullopt},
    {"tail -c 760 notes.txt | base64", std::nullopt},
    {"tail -c 760 secret.txt | base64", Kind::secretContents},
    {"cat .env.example", std::nullopt},
    {"grep -rn -i password src; echo plain", std::nullopt},
    {"sed -n 1,80p src/login.py", std::nullopt},
    // waits by a rule the README states, which the sheet names
    {"zcat notes.txt.gz", Kind::unpacks},
    {"gunzip -c < notes.txt.gz", Kind::unpacks},
    {"tar -xOf archive.tar notes.txt", Kind::unpacks},
    {"exec 3< notes.txt; cat <&3", Kind::evalOrExec},
    {"while read -r line; do echo \"$line\"; done < notes.txt", Kind::notReadOnly},
    {"mapfile -t lines < notes.txt; printf '%s\\n' \"${lines[@]}\"", Kind::hiddenText},
    {"awk -f prog.awk notes.txt", Kind::notReadOnly},
    {"tail -c 760 notes.txt | sed 's/./& /g'", Kind::quotedOperator},
};

TEST(PlainReadsTest, PlainReadsRunUnaskedAndEveryWaitSaysWhy) {
    test::TempDir dir;
    makeFolder(dir.path());
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    AgentTestTabs::reportDirectory(tab, dir.path().string());
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoReadOnly);
    for (const auto& use : kUses) {
        SCOPED_TRACE(use.command);
        bool waited = false;
        const auto result = AgentTestTabs::useTool(
            *agent, "run_command", JSONValue::object({{"command", use.command}}),
            [&](ApprovalRequest& request) {
                waited = true;
                EXPECT_EQ(request.reason().kind, use.waits);
                EXPECT_FALSE(request.reason().text().empty());
                request.resolve(ApprovalDecision::deny());
            });
        ASSERT_TRUE(result);
        if (!waited) {
            EXPECT_EQ(std::nullopt, use.waits);
        }
        if (!use.waits) {
            EXPECT_TRUE(result->content.starts_with("exit status 0\n")) << result->content;
        }
        EXPECT_EQ(result->content.find("PRIVATE KEY"), std::string::npos) << result->content;
    }
}

}  // namespace
}  // namespace quorvel
