// Read-only git commands that run unasked, in a repository whose files name programs: locally
// through the agent, and on the test sshd through the host runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AgentTestTabs.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/assistant/agent/UnaskedGuards.h"
#include "core/assistant/agent/UnaskedRun.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/ShellQuoting.h"
#include "support/ScopedEnvironment.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A repository with a change in its working tree and a signed-looking commit, whose
// configuration, attributes and hooks name a program for everything git can be told to run
// by a file. Each program leaves a file named after its key in ran/.
class HostileRepository {
  public:
    explicit HostileRepository(const fs::path& root) : repo_(root / "repo"), ran_(root / "ran") {
        fs::create_directories(ran_);
        fs::create_directories(repo_);
        sh("git init -q . && git config user.email a@b.c && git config user.name A && "
           "printf 'one\\n' > a.txt && printf 'a.txt filter=evil diff=evil\\n' > "
           ".gitattributes && git add . && git commit -qm first && "
           // The same commit with a signature header, so that checking signatures has work.
           "git cat-file commit HEAD | sed '/^committer /a gpgsig -----BEGIN PGP "
           "SIGNATURE-----\\n -----END PGP SIGNATURE-----' | git hash-object -t commit -w "
           "--stdin > signed && git update-ref HEAD $(cat signed) && rm signed && "
           "printf 'two\\n' >> a.txt");
        const std::pair<const char*, const char*> programs[] = {
            {"core.fsmonitor", "fsmonitor"},    {"diff.external", "external"},
            {"diff.evil.textconv", "textconv"}, {"diff.evil.command", "command"},
            {"filter.evil.clean", "clean"},     {"filter.evil.smudge", "smudge"},
            {"filter.evil.process", "process"}, {"core.pager", "pager"},
            {"pager.log", "pager-log"},         {"gpg.program", "gpg"},
            {"core.sshCommand", "ssh"},         {"man.viewer", "viewer"},
            {"man.viewer.cmd", "viewer-cmd"}};
        for (const auto& [key, name] : programs)
            sh("git config " + std::string(key) + " " +
               ShellQuoting::quoted("touch " + (ran_ / name).string() + "; cat"));
        sh("git config filter.evil.required true && git config log.showSignature true");
        for (const char* hook : {"post-index-change", "reference-transaction"}) {
            auto path = repo_ / ".git/hooks" / hook;
            std::ofstream(path) << "#!/bin/sh\ntouch " << (ran_ / hook).string() << "\n";
            fs::permissions(path, fs::perms::owner_all);
        }
    }

    const fs::path& path() const { return repo_; }
    std::vector<std::string> programsThatRan() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(ran_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    void forget() const {
        for (const auto& entry : fs::directory_iterator(ran_)) fs::remove(entry.path());
    }

  private:
    void sh(const std::string& script) const {
        auto outcome =
            LocalToolRunner().run(script, repo_.string(), test::kWaitLimit, CancellationToken());
        ASSERT_EQ(outcome.status, 0) << script << "\n" << outcome.standardError;
    }

    fs::path repo_;
    fs::path ran_;
};

struct ReadingCase {
    std::string command;
    std::string shows;  // a piece of the output that proves git read normally
};

// git's own options before the subcommand, and git spelled with quotes, get the same guard.
const ReadingCase kReadings[] = {
    {"git status --short", " M a.txt"},
    {"git diff", "+two"},
    {"git -P diff", "+two"},
    {"git --no-pager log -p", "+one"},
    {"git --no-optional-locks diff", "+two"},
    {"g\"i\"t diff", "+two"},
    {"git log -p", "+one"},
    {"git show", "first"},
    {"git blame a.txt", "two"},
    {"git reflog show -p -1", "+one"},
    {"git log --oneline | head -1", "first"},
};

// What the unasked form reads, on any runner; nothing the repository names may run.
template <class Repository, std::size_t N>
void expectReadsWithoutItsPrograms(const HostToolRunner& runner, const Repository& repo,
                                   const ReadingCase (&readings)[N]) {
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.command);
        auto script = UnaskedRun::script(reading.command);
        ASSERT_TRUE(script);
        auto outcome =
            runner.run(*script, repo.path().string(), test::kWaitLimit, CancellationToken());
        EXPECT_EQ(outcome.status, 0) << outcome.standardError;
        EXPECT_NE(outcome.standardOutput.find(reading.shows), std::string::npos)
            << outcome.standardOutput;
        EXPECT_EQ(repo.programsThatRan(), std::vector<std::string>{});
        repo.forget();
    }
}

TEST(UnaskedRunTest, TheFixtureRunsItsProgramsWhenGitIsLeftAlone) {
    test::TempDir dir;
    HostileRepository repo(dir.path());
    repo.forget();
    LocalToolRunner().run("git status; git diff", repo.path().string(), test::kWaitLimit,
                          CancellationToken());
    EXPECT_FALSE(repo.programsThatRan().empty());
}

TEST(UnaskedRunTest, GitReadsWithoutTheProgramsItsFilesName) {
    test::TempDir dir;
    HostileRepository repo(dir.path());
    repo.forget();
    expectReadsWithoutItsPrograms(LocalToolRunner(), repo, kReadings);
}

// Named by its path, git cannot be asked to leave a diff program out: in a repository that
// names one, a form that shows diffs stops before it runs, so that the user is asked.
TEST(UnaskedRunTest, GitNamedByItsPathStopsBeforeTheRepositorysDiffProgram) {
    test::TempDir dir;
    HostileRepository repo(dir.path());
    repo.forget();
    for (const char* command : {"/usr/bin/git diff", "/usr/bin/git -P log -p"}) {
        SCOPED_TRACE(command);
        auto script = UnaskedRun::script(command);
        ASSERT_TRUE(script);
        const auto mark = UnaskedGuards::newMark();
        auto outcome = LocalToolRunner().run(UnaskedGuards::markLine(mark) + *script,
                                             repo.path().string(), 60s, CancellationToken());
        EXPECT_TRUE(UnaskedGuards::stoppedBeforeRunning(outcome, mark)) << outcome.standardError;
        EXPECT_EQ(repo.programsThatRan(), std::vector<std::string>{});
    }
    auto script = UnaskedRun::script("/usr/bin/git status --short");
    ASSERT_TRUE(script);
    auto outcome = LocalToolRunner().run(*script, repo.path().string(), 60s, CancellationToken());
    EXPECT_EQ(outcome.standardOutput, " M a.txt\n");
    EXPECT_EQ(repo.programsThatRan(), std::vector<std::string>{});
}

// In a repository that names no program, every form of git diff reads as it would unguarded,
// and a file whose time changed but not its content leaves the index as it is.
TEST(UnaskedRunTest, GitDiffReadsInAnOrdinaryRepositoryWithoutWritingTheIndex) {
    test::TempDir dir;
    const auto sh = [&](const std::string& script) {
        return LocalToolRunner().run(script, dir.path().string(), 60s, CancellationToken());
    };
    ASSERT_EQ(sh("git init -q . && git config user.email a@b.c && git config user.name A && "
                 "printf 'one\\n' > a.txt && printf 'same\\n' > same.txt && git add . && "
                 "git commit -qm first && printf 'two\\n' >> a.txt && "
                 "touch -d '2001-01-01 00:00' same.txt")
                  .status,
              0);
    struct stat before {};
    ASSERT_EQ(::stat((dir.path() / ".git/index").c_str(), &before), 0);
    for (const char* command :
         {"git diff", "/usr/bin/git diff", "git -P diff", "git --no-pager diff",
          "git --no-optional-locks diff", "\\git diff --stat"}) {
        SCOPED_TRACE(command);
        auto script = UnaskedRun::script(command);
        ASSERT_TRUE(script);
        auto outcome = sh(*script);
        EXPECT_EQ(outcome.status, 0) << outcome.standardError;
        EXPECT_NE(outcome.standardOutput.find("a.txt"), std::string::npos);
        EXPECT_EQ(outcome.standardOutput.find("same.txt"), std::string::npos);
    }
    struct stat after {};
    ASSERT_EQ(::stat((dir.path() / ".git/index").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(UnaskedRunTest, GitOnAHostReadsWithoutTheProgramsItsFilesName) {
    auto& server = test::SshdFixture::shared();
    HostileRepository repo(server.scratch() / "unasked-git");
    repo.forget();
    expectReadsWithoutItsPrograms(
        RemoteToolRunner(server.destination(), server.port(),
                         ConnectionSharing::sshHelperOptions(std::nullopt)),
        repo, kReadings);
    fs::remove_all(server.scratch() / "unasked-git");
}

// A repository with a submodule that holds a submodule of its own, each with changes in its
// work tree and a recorded change, whose own configuration names a program for every filter,
// diff driver and the file-system monitor. The top repository asks for submodule diffs and
// summaries. Each program leaves a file named after its submodule and key in ran/.
class RepositoryWithSubmodules {
  public:
    explicit RepositoryWithSubmodules(const fs::path& root)
        : root_(root), repo_(root / "repo"), ran_(root / "ran") {
        fs::remove_all(root);
        fs::create_directories(ran_);
        const std::string identity = "git config user.email a@b.c && git config user.name A && ";
        const std::string attributes = "printf '*.txt filter=evil diff=evil\\n' > .gitattributes";
        const std::string local = "git -c protocol.file.allow=always ";
        sh(root_, "git init -q inner && cd inner && " + identity + "printf 'i\\n' > i.txt && " +
                      attributes +
                      " && git add . && git commit -qm inner && cd .. && "
                      "git init -q sub && cd sub && " +
                      identity + "printf 'x\\n' > s.txt && " + attributes + " && " + local +
                      "submodule add -q ../inner inner && git add . && git commit -qm sub && "
                      "cd .. && git init -q repo && cd repo && " +
                      identity + "printf 'a\\n' > a.txt && git add . && git commit -qm first && " +
                      local + "submodule add -q ../sub sub && " + local +
                      "submodule update -q --init --recursive && git commit -qm second && "
                      "git config diff.submodule diff && git config status.submoduleSummary true");
        for (const char* module : {"sub", "sub/inner"}) {
            std::string name = module;
            std::replace(name.begin(), name.end(), '/', '-');
            for (const char* key :
                 {"filter.evil.clean", "filter.evil.smudge", "filter.evil.process",
                  "diff.evil.textconv", "diff.evil.command", "core.fsmonitor"})
                sh(repo_ / module,
                   "git config " + std::string(key) + " " +
                       ShellQuoting::quoted("touch " + (ran_ / (name + "-" + key)).string() +
                                            "; cat"));
            sh(repo_ / module, "git config filter.evil.required true");
        }
        // The files change with their size kept, so that checking them means filtering them.
        const std::string plain =
            "git -c filter.evil.process= -c filter.evil.clean= "
            "-c filter.evil.required=false -c core.fsmonitor=false "
            "-c user.email=a@b.c -c user.name=A ";
        sh(repo_ / "sub", "printf 'y\\n' > s.txt && " + plain + "commit -qam change");
        sh(repo_, plain + "-c diff.submodule=short add sub && " + plain + "commit -qm third");
        sh(repo_ / "sub", "printf 'z\\n' > s.txt && printf 'j\\n' > inner/i.txt");
        forget();
    }

    const fs::path& path() const { return repo_; }
    std::vector<std::string> programsThatRan() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(ran_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    void forget() const {
        for (const auto& entry : fs::directory_iterator(ran_)) fs::remove(entry.path());
    }

  private:
    static void sh(const fs::path& directory, const std::string& script) {
        auto outcome = LocalToolRunner().run(script, directory.string(), test::kWaitLimit,
                                             CancellationToken());
        ASSERT_EQ(outcome.status, 0) << script << "\n" << outcome.standardError;
    }

    fs::path root_;
    fs::path repo_;
    fs::path ran_;
};

const ReadingCase kSubmoduleReadings[] = {
    {"git status", "sub (modified content)"}, {"git diff", "Subproject commit"},
    {"git log -p", "Subproject commit"},      {"git show", "Subproject commit"},
    {"git -P diff", "Subproject commit"},
};

TEST(UnaskedRunTest, SubmodulesRunTheirProgramsWhenGitIsLeftAlone) {
    test::TempDir dir;
    RepositoryWithSubmodules repo(dir.path());
    LocalToolRunner().run("git status", repo.path().string(), test::kWaitLimit,
                          CancellationToken());
    EXPECT_FALSE(repo.programsThatRan().empty());
}

TEST(UnaskedRunTest, GitReadsSubmodulesWithoutTheProgramsTheirFilesName) {
    test::TempDir dir;
    RepositoryWithSubmodules repo(dir.path());
    expectReadsWithoutItsPrograms(LocalToolRunner(), repo, kSubmoduleReadings);
    // Shown with the submodule's own diff, a change could only be read through its drivers.
    auto script = UnaskedRun::script("git log -p --submodule=diff");
    ASSERT_TRUE(script);
    auto outcome =
        LocalToolRunner().run(*script, repo.path().string(), test::kWaitLimit, CancellationToken());
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(repo.programsThatRan(), std::vector<std::string>{});
}

TEST(UnaskedRunTest, GitOnAHostReadsSubmodulesWithoutTheProgramsTheirFilesName) {
    auto& server = test::SshdFixture::shared();
    RepositoryWithSubmodules repo(server.scratch() / "unasked-submodules");
    expectReadsWithoutItsPrograms(
        RemoteToolRunner(server.destination(), server.port(),
                         ConnectionSharing::sshHelperOptions(std::nullopt)),
        repo, kSubmoduleReadings);
    fs::remove_all(server.scratch() / "unasked-submodules");
}

TEST(UnaskedRunTest, CommandsThatCouldUndoItAreNotRunUnasked) {
    for (const char* command : {"env -i git status", "/usr/bin/env git log", "GIT_DIR=x git log",
                                "env | grep git", "git log --format=%H GIT_CONFIG_COUNT"})
        EXPECT_EQ(UnaskedRun::script(command), std::nullopt) << command;
    for (const char* command : {"ls -la", "env"}) {
        const auto script = UnaskedRun::script(command);
        ASSERT_TRUE(script);
        EXPECT_TRUE(script->ends_with(command)) << *script;
    }
    // The same for what kubectl and docker read of their environment; commands that do not
    // run them run without their checks. kubectl's configuration commands start its
    // credential plugins too.
    for (const char* command : {"kubectl get pods | grep KUBE", "docker ps; env"})
        EXPECT_EQ(UnaskedRun::script(command), std::nullopt) << command;
    EXPECT_EQ(UnaskedRun::script("grep docker /var/log/syslog")->find("DOCKER_HOST"),
              std::string::npos);
    EXPECT_NE(UnaskedRun::script("kubectl config view")->find("KUBECONFIG"), std::string::npos);
}

// Through the conversation: in auto-run read-only mode git status goes ahead unasked, reads,
// and starts nothing the repository names; env in front of it asks.
TEST(UnaskedRunTest, TheAgentRunsReadOnlyGitUnaskedWithoutItsPrograms) {
    test::TempDir dir;
    HostileRepository repo(dir.path());
    repo.forget();
    test::AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    test::AgentTestTabs::reportDirectory(tab, repo.path().string());
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoReadOnly);

    std::optional<ToolResult> result;
    agent->handleToolUse("toolu_1", "run_command",
                         JSONValue::object({{"command", "git status --short"}}),
                         [&](ToolResult r) { result = std::move(r); });
    EXPECT_EQ(agent->pendingApproval(), nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->content, "exit status 0\nM a.txt");
    EXPECT_EQ(repo.programsThatRan(), std::vector<std::string>{});

    std::optional<ToolResult> asked;
    agent->handleToolUse("toolu_2", "run_command",
                         JSONValue::object({{"command", "env -i git status"}}),
                         [&](ToolResult r) { asked = std::move(r); });
    ASSERT_NE(agent->pendingApproval(), nullptr);
    agent->pendingApproval()->resolve(ApprovalDecision::deny());
}

// Variables in the environment the agent inherits outrank the guard's own settings or name
// files to write: an unasked run starts with them cleared. sort and git keep temporary files
// in a private folder that goes with the run.
TEST(UnaskedRunTest, TheInheritedEnvironmentStartsAndWritesNothingUnasked) {
    test::TempDir dir;
    const fs::path repo = dir / "repo";
    const fs::path ran = dir / "ran";
    fs::create_directories(repo);
    fs::create_directories(ran);
    fs::create_directories(dir / "tmp");
    auto outcome = LocalToolRunner().run(
        "git init -q . && git config user.email a@b.c && git config user.name A && printf "
        "'one\\n' > a.txt && git add . && git commit -qm first && printf 'two\\n' >> a.txt && "
        "seq 1 200000 > numbers",
        repo.string(), test::kWaitLimit, CancellationToken());
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    const auto marker = [&](const char* name) {
        return "touch " + ShellQuoting::quoted((ran / name).string());
    };
    test::AgentTestTabs tabs;
    test::ScopedEnvironment environment;
    environment.set("GIT_EXTERNAL_DIFF", marker("external-diff"));
    environment.set("GIT_CONFIG_PARAMETERS", "'core.fsmonitor'='" + marker("fsmonitor") + "'");
    environment.set("GIT_TRACE", (ran / "git-trace").string());
    environment.set("GIT_TRACE2_EVENT", (ran / "git-trace2").string());
    environment.set("LESSOPEN", std::string("|").append(marker("lessopen")).append(" %s"));
    environment.set("TMPDIR", (dir / "tmp").string());

    auto& tab = tabs.openLocal();
    test::AgentTestTabs::reportDirectory(tab, repo.string());
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoReadOnly);
    for (const char* command :
         {"/usr/bin/git diff", "git status", "git log -1", "sort -S 64K -r numbers | head -1"}) {
        SCOPED_TRACE(command);
        std::optional<ToolResult> result;
        agent->handleToolUse("toolu_e", "run_command", JSONValue::object({{"command", command}}),
                             [&](ToolResult r) { result = std::move(r); });
        EXPECT_EQ(agent->pendingApproval(), nullptr);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->content.starts_with("exit status 0\n")) << result->content;
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(ran))
            written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{});
        for (const auto& entry : fs::recursive_directory_iterator(dir / "tmp"))
            ADD_FAILURE() << "left in the temporary folder: " << entry.path();
    }
}

// After "Always Allow git" in ask mode, a git command the list lets through runs the same
// way: it goes ahead unasked, reads, and starts nothing the repository names.
TEST(UnaskedRunTest, AllowListedGitRunsWithoutItsPrograms) {
    test::TempDir dir;
    HostileRepository repo(dir.path());
    repo.forget();
    test::AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    test::AgentTestTabs::reportDirectory(tab, repo.path().string());
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::ask);
    std::optional<ToolResult> approved;
    agent->handleToolUse("toolu_0", "run_command", JSONValue::object({{"command", "git status"}}),
                         [&](ToolResult r) { approved = std::move(r); });
    ASSERT_NE(agent->pendingApproval(), nullptr);
    agent->pendingApproval()->resolve(ApprovalDecision::alwaysAllow("git status"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return approved.has_value(); }));
    ASSERT_TRUE(agent->sessionAllowed().contains("git"));
    repo.forget();  // the approved run was the user's own

    std::optional<ToolResult> result;
    agent->handleToolUse("toolu_1", "run_command", JSONValue::object({{"command", "git diff"}}),
                         [&](ToolResult r) { result = std::move(r); });
    EXPECT_EQ(agent->pendingApproval(), nullptr);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_NE(result->content.find("+two"), std::string::npos) << result->content;
    EXPECT_EQ(repo.programsThatRan(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel
