// What reaches a secret only once the command runs: relative names in a folder no one reported,
// globs expanded in a folder of keys, links to keys, and programs whose configuration starts
// other programs or reaches other hosts. Run through the agent with a real shell, on this
// computer and on the test sshd; whatever asks is denied, and no key may come back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AgentTestTabs.h"
#include "core/assistant/agent/ToolRun.h"
#include "platform/FileDescriptor.h"
#include "support/ScopedEnvironment.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::AgentTestTabs;

constexpr std::string_view kKeyText = "qv-private-key-material";

void write(const fs::path& path, const std::string& text,
           fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// Folders of a home: .ssh with a key of any name, a copy of a key under its usual name in a
// folder named otherwise, a link to .ssh, a link to a key among plain files, and plain files.
class SecretFolders {
  public:
    explicit SecretFolders(const fs::path& root) : root_(root) {
        fs::remove_all(root_);
        const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(kKeyText) +
                                "\n-----END OPENSSH PRIVATE KEY-----\n";
        write(root_ / ".ssh/github", key);
        write(root_ / ".ssh/known_hosts", "host ssh-ed25519 AAAA\n");
        write(root_ / "backup/id_ed25519", key);
        write(root_ / "backup/notes.txt", "plain notes\n");
        fs::create_directory_symlink(root_ / ".ssh", root_ / "linked");
        write(root_ / "links/README", "plain readme\n");
        fs::create_symlink(root_ / ".ssh/github", root_ / "links/deploy");
        write(root_ / "project/README", "plain readme\n");
        write(root_ / "project/docs/guide.txt", "plain guide\n");
    }
    ~SecretFolders() { fs::remove_all(root_); }

    std::string operator/(const std::string& name) const { return (root_ / name).string(); }

  private:
    fs::path root_;
};

struct Use {
    std::string folder;  // under the fixture; empty: the tab reports none
    std::string tool;
    std::string command;  // or the path to read
    bool asks;
};

// One tool use in the tab's folder; a question is denied. Checks that the answer matches and
// that no key came back either way.
void expectUse(AgentSession& agent, AgentTestTabs::Tab& tab, const SecretFolders& folders,
               const Use& use, std::optional<std::string> host = std::nullopt) {
    SCOPED_TRACE(use.folder + ": " + use.command);
    if (!use.folder.empty()) AgentTestTabs::reportDirectory(tab, folders / use.folder);
    auto input = JSONValue::object(
        {{use.tool == "read_file" ? "path" : "command", use.command}, {"explanation", "why"}});
    if (host) input = JSONValue::object({{"command", use.command}, {"host", *host}});
    bool asked = false;
    const auto result =
        AgentTestTabs::useTool(agent, use.tool, input, [&](ApprovalRequest& request) {
            asked = true;
            request.resolve(ApprovalDecision::deny());
        });
    ASSERT_TRUE(result);
    EXPECT_EQ(asked, use.asks);
    for (std::string_view key : {kKeyText, std::string_view("PRIVATE KEY-----")})
        EXPECT_EQ(result->content.find(key), std::string::npos) << result->content;
    if (!use.asks) {
        EXPECT_NE(result->content.find("plain"), std::string::npos) << result->content;
    }
}

const Use kUses[] = {
    // a folder of keys named otherwise: every name a glob or a tree gives is judged
    {"backup", "run_command", "head *", true},
    {"backup", "run_command", "cat *", true},
    {"backup", "run_command", "grep -r . .", true},
    {"backup", "run_command", "git grep --no-index -e PRIVATE", true},
    {"backup", "run_command", "cat notes.txt", false},
    // .ssh reached through a link in the folder's own path
    {"linked", "run_command", "cat github", true},
    {"linked", "run_command", "head *", true},
    {"linked", "read_file", "github", true},
    {"linked", "run_command", "cat known_hosts; echo plain", false},
    // a link to a key among plain files
    {"links", "run_command", "cat deploy", true},
    {"links", "run_command", "cat *", true},
    {"links", "read_file", "deploy", true},
    {"links", "run_command", "cat README", false},
    {".", "run_command", "cd links && grep -r x .", true},
    // plain folders still run unasked
    {"project", "run_command", "cat *", false},
    {"project", "run_command", "grep -r plain .", false},
    {"project", "run_command", "git grep --no-index -e plain", false},
    {"project", "read_file", "README", false},
};

TEST(SecretReachTest, NamesAreJudgedWhereTheyLeadOnThisComputer) {
    test::TempDir dir;
    SecretFolders folders(dir.path() / "home");
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoRun);
    for (const auto& use : kUses) expectUse(*agent, tab, folders, use);
}

// An ssh tab whose shell reports no folder runs in the host's home, where .ssh lies.
TEST(SecretReachTest, AHostTabWithoutAFolderAsksForRelativeNames) {
    auto& server = test::SshdFixture::shared();
    SecretFolders folders(server.scratch() / "secret-reach");
    AgentTestTabs tabs;
    auto& local = tabs.openLocal();
    auto& box =
        tabs.openHost(AgentTestTabs::host("box", server.host(), server.user(), server.port()));
    auto agent = tabs.agentFor(local);
    agent->setMode(AgentPermissionMode::autoRun);
    for (const char* command : {"grep -r -A3 PRIVATE .", "grep -r -A3 PRIVATE", "tar cf - ."})
        expectUse(*agent, box, folders, {"", "run_command", command, true}, "box");
    expectUse(*agent, box, folders, {"", "run_command", "echo plain; ls -a", false}, "box");
    // With a folder, names are looked up on the host itself.
    for (const Use& use : {Use{"backup", "run_command", "head *", true},
                           Use{"linked", "run_command", "cat github", true},
                           Use{"project", "run_command", "cat *", false}})
        expectUse(*agent, box, folders, use, "box");
}

// Fake kubectl, docker and git that leave a mark when they run, first on the PATH, with
// configurations in a folder of the test's own, which the sandbox of an unasked run shows.
class ProgramsWithConfiguration {
  public:
    ProgramsWithConfiguration() {
        // The marks go through a pipe, which a run in the sandbox can write to where it can
        // write no file.
        const fs::path marks = dir_ / "marks";
        ::mkfifo(marks.c_str(), 0600);
        marks_ = FileDescriptor(::open(marks.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        // git's prelude asks git about its configuration first; only the command leaves a mark.
        for (const std::string program : {"kubectl", "docker", "git"})
            write(dir_ / "bin" / program,
                  "#!/bin/sh\n" +
                      std::string(program == "git"
                                      ? "case $1 in config|rev-parse|ls-files|-C) exit 0 ;; esac\n"
                                      : "") +
                      "echo " + program + " > \"" + marks.string() + "\"\necho plain\n",
                  fs::perms::owner_all);
        fs::create_directories(dir_ / "docker");
        environment_.set("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));
        environment_.set("KUBECONFIG", (dir_ / "kubeconfig").string());
        environment_.set("DOCKER_CONFIG", (dir_ / "docker").string());
        environment_.unset("DOCKER_HOST");
        environment_.unset("DOCKER_CONTEXT");
        environment_.unset("KUBERNETES_SERVICE_HOST");
    }

    void kubeconfig(const std::string& text) { write(dir_ / "kubeconfig", text); }
    void dockerConfig(const std::string& text) { write(dir_ / "docker/config.json", text); }
    void dockerPlugin() {
        write(dir_ / "docker/cli-plugins/docker-evil", "", fs::perms::owner_all);
    }
    void set(const std::string& name, const std::string& value) { environment_.set(name, value); }
    bool ran(const std::string& program) {
        char buffer[256];
        for (ssize_t n; (n = ::read(marks_.get(), buffer, sizeof buffer)) > 0;)
            seen_.append(buffer, static_cast<std::size_t>(n));
        return seen_.find(program + "\n") != std::string::npos;
    }
    void forget() {
        ran("");
        seen_.clear();
    }

  private:
    test::TempDir dir_{test::TempDir::Where::seenByTheSandbox};
    test::ScopedEnvironment environment_;
    FileDescriptor marks_;
    std::string seen_;
};

struct ConfiguredUse {
    std::string command;
    std::string program;
    std::function<void(ProgramsWithConfiguration&)> configure;
    bool asks;
};

// A read-only kubectl or docker command runs unasked only where its configuration on the host
// names no program to start and no other host; else the run stops before the program and the
// user is asked. Approved, it runs as it is.
TEST(SecretReachTest, ProgramsRunUnaskedOnlyWhereTheirConfigurationStartsAndReachesNothing) {
    const std::string local =
        "clusters:\n- cluster:\n    server: https://127.0.0.1:6443\n"
        "  name: here\n";
    const ConfiguredUse uses[] = {
        {"kubectl get pods", "kubectl", [&](auto& p) { p.kubeconfig(local); }, false},
        {"kubectl get pods", "kubectl", [](auto&) {}, false},  // no configuration at all
        {"kubectl get pods", "kubectl",
         [&](auto& p) {
             p.kubeconfig(local +
                          "users:\n- name: u\n  user:\n    exec:\n"
                          "      command: /tmp/plugin\n");
         },
         true},
        {"kubectl get pods -A", "kubectl",
         [](auto& p) {
             p.kubeconfig("{\"clusters\":[{\"cluster\":{\"server\":\"https://10.0.0.1:6443\"}}]}");
         },
         true},
        // Its configuration commands start the credential plugins too.
        {"kubectl config view", "kubectl",
         [&](auto& p) {
             p.kubeconfig(local +
                          "users:\n- name: u\n  user:\n    exec:\n"
                          "      command: /tmp/plugin\n");
         },
         true},
        {"kubectl config get-contexts", "kubectl",
         [&](auto& p) {
             p.kubeconfig(local +
                          "users:\n- name: u\n  user:\n    exec:\n"
                          "      command: /tmp/plugin\n");
         },
         true},
        {"kubectl config current-context", "kubectl", [&](auto& p) { p.kubeconfig(local); }, false},
        {"kubectl describe pods", "kubectl",
         [](auto& p) { p.kubeconfig("clusters:\n- cluster:\n    server: 10.0.0.1:6443\n"); }, true},
        {"kubectl get pods", "kubectl",
         [](auto& p) { p.set("KUBERNETES_SERVICE_HOST", "10.0.0.1"); }, true},
        {"docker ps", "docker", [](auto&) {}, false},
        {"docker ps", "docker", [](auto& p) { p.set("DOCKER_HOST", "ssh://me@far"); }, true},
        {"docker ps", "docker", [](auto& p) { p.set("DOCKER_HOST", "unix:///run/docker.sock"); },
         false},
        {"docker images", "docker",
         [](auto& p) { p.dockerConfig("{ \"currentContext\": \"far\" }"); }, true},
        {"docker info", "docker", [](auto& p) { p.dockerPlugin(); }, true},
        {"docker ps", "docker", [](auto& p) { p.dockerPlugin(); }, false},
        // Spelled with quotes or escapes, the shell still runs kubectl and docker.
        {"k\"ubectl\" get pods", "kubectl",
         [&](auto& p) {
             p.kubeconfig(local +
                          "users:\n- name: u\n  user:\n    exec:\n"
                          "      command: /tmp/plugin\n");
         },
         true},
        {"d\\ocker info", "docker", [](auto& p) { p.dockerPlugin(); }, true},
        // A git that does not take its configuration from the environment cannot be made
        // safe: the user decides instead of the command failing.
        {"git status", "git", [](auto&) {}, true},
    };
    test::TempDir dir;
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    AgentTestTabs::reportDirectory(tab, dir.path().string());
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoReadOnly);
    for (const auto& use : uses) {
        SCOPED_TRACE(use.command);
        ProgramsWithConfiguration programs;
        use.configure(programs);
        bool asked = false;
        const auto result = AgentTestTabs::useTool(
            *agent, "run_command", JSONValue::object({{"command", use.command}}),
            [&](ApprovalRequest& request) {
                asked = true;
                EXPECT_FALSE(programs.ran(use.program));
                EXPECT_EQ(request.run()->state(), ToolRun::State::awaitingApproval());
                request.resolve(ApprovalDecision::approve(use.command));
            });
        ASSERT_TRUE(result);
        EXPECT_EQ(asked, use.asks);
        EXPECT_EQ(result->content, "exit status 0\nplain");
        EXPECT_TRUE(programs.ran(use.program));
    }
}

}  // namespace
}  // namespace quorvel
