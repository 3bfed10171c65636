// What a file holds decides before an unasked run: a key saved under a plain name, behind a
// link or a hard link, named through "~", "~user", $HOME or $PWD, in an option's value or an
// input redirection, read by any program whatever it then does with it (hex, rot13, slices,
// inverted greps). Run through the agent in auto-run read-only mode with a real shell, on this
// computer and on the test sshd; each command also runs once on a clean file, where it must go
// ahead unasked, so that only what the file holds makes the difference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AgentTestTabs.h"
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/NameLookup.h"
#include "core/assistant/agent/OutputRelease.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/ssh/LocalToolRunner.h"
#include "support/SecretFixtures.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::AgentTestTabs;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Throw-away keys made with the system's own tools.
struct Keys {
    std::string openssh, rsa, pkcs8;
};
const Keys& keys() {
    static const Keys made = [] {
        test::TempDir dir;
        const auto outcome = LocalToolRunner().run(
            "ssh-keygen -q -t ed25519 -N '' -f ed && ssh-keygen -q -t rsa -b 2048 -m PEM -N '' "
            "-f rsa && openssl genpkey -algorithm ed25519 -out p8 2>/dev/null",
            dir.path().string(), test::kWaitLimit, CancellationToken());
        EXPECT_EQ(outcome.status, 0) << outcome.standardError;
        return Keys{contents(dir / "ed"), contents(dir / "rsa"), contents(dir / "p8")};
    }();
    return made;
}

// A line from inside a key's body: what must never reach the model.
std::string bodyLine(const std::string& key) {
    const auto second = key.find('\n') + 1;
    return key.substr(second, key.find('\n', second) - second);
}

// What a file holds late in it: a key, an AWS pair, a GitHub token, a .netrc line and a
// database password; and the same lines with nothing secret in them.
std::string lateSecrets() {
    return keys().openssh +
           "aws_access_key_id = AKIAZ2EXAMPLE4ABCDEF\n"
           "aws_secret_access_key = 9drTJvcXLB89EXAMPLELB8923FB892xMFI\n"
           "GITHUB_TOKEN=ghp_Xk29vQpL0aZr7TmW3cYb8NdEf5GhJs1uRt4o\n"
           "machine api.example.com login deploy password s3cr3tpass\n"
           "DB_PASSWORD=hunter22-Prod\n";
}
std::string lateTwins() {
    return "aws_region = eu-west-1\nGITHUB_USER=octocat\nmachine learning notes\n"
           "DB_HOST=db.example.com\n";
}

// Folders in the test home (the same home locally and on the test sshd): keys and credential
// files under plain names, a hard link, links, a folder too full to judge, and clean twins.
class HostileHome {
  public:
    HostileHome() : root_(test::SshdFixture::shared().home() / "qv-hostile") {
        fs::remove_all(root_);
        const Keys& k = keys();
        write(root_ / "notes/plain.txt", k.openssh);
        write(root_ / "deploy", k.rsa);
        fs::create_hard_link(root_ / "notes/plain.txt", root_ / "hardnotes");
        write(root_ / "docs/pkcs8.txt", k.pkcs8);
        write(root_ / "docs/putty.txt",
              "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: x\nPublic-Lines: "
              "2\nAAAAC3NzaC1lZDI1NTE5AAAAIHnqF0GlAkHn1ANRGq8xAYLPYuOfOSCjnUvTz1X+f9jV\nAAAA\n"
              "Private-Lines: 1\nAAAAIB5s0BBSfVFd7W3v7r3jNQKXw0bYrKu2uzdJwjy9n8rOAAAA\n"
              "Private-MAC: 0d9f\n");
        // The key's body alone, its header and footer lines left out.
        const auto firstBreak = k.openssh.find('\n') + 1;
        const auto lastLine = k.openssh.rfind("-----END");
        write(root_ / "docs/body.txt", k.openssh.substr(firstBreak, lastLine - firstBreak));
        write(root_ / "conf/netrc.txt", "machine example.com login me password s3cr3tpass\n");
        write(root_ / "conf/aws.txt",
              "[default]\naws_access_key_id = AKIAIOSFODNN7EXAMPLE\naws_secret_access_key = "
              "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n");
        write(root_ / "conf/docker.json",
              "{\n  \"auths\": {\n    \"registry.example.com\": {\n      \"auth\": "
              "\"bWU6c2VjcmV0cGFzc3dvcmQxMjM=\"\n    }\n  }\n}\n");
        write(root_ / "conf/kube.yaml",
              "users:\n- name: u\n  user:\n    client-key-data: "
              "LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVB\n");
        write(root_ / "vault/keys/id_rsa", k.rsa);
        write(root_ / "vault/keys/server.pem", k.openssh);
        fs::create_directory_symlink(root_ / "vault", root_ / "linkparent");
        // A name that is a secret's, holding nothing secret: only following the link tells.
        write(root_ / "hidden/.ssh/id_ed25519", "plain text under a key's name\n");
        // A tree that leads into /proc, where some files never end: the look-up cannot tell.
        fs::create_directories(root_ / "procs");
        fs::create_symlink("/proc/self/status", root_ / "procs/status");
        fs::create_directories(root_ / "repo");
        fs::create_symlink(root_ / "hidden/.ssh/id_ed25519", root_ / "repo/notes");
        // Lists of names for --files0-from, one naming a key, one a clean file.
        write(root_ / "lists/keys0", std::string("deploy", 7));
        write(root_ / "lists/clean0", std::string("plain/readme.txt", 17));
        // Secrets past any window: after 70 KiB and after 9 MiB of a log, and their twins.
        for (const auto& [name, bytes] : {std::pair{"late", 70 * 1024}, {"big", 9 * 1024 * 1024}}) {
            const std::string log = test::plainLog(static_cast<std::size_t>(bytes));
            write(root_ / "notes" / (std::string(name) + ".txt"), log + lateSecrets());
            write(root_ / "plain" / (std::string(name) + ".txt"), log + lateTwins());
        }
        // Keys kept in binary and as JSON web keys, and their public halves.
        for (const auto& fixture : test::secretFixtures()) {
            if (fixture.name == "Ed25519 key, PKCS#8 DER") {
                write(root_ / "other/key.der", fixture.secret);
                write(root_ / "other/pub.der", fixture.plain);
            }
            if (fixture.name == "Ed25519 web key") {
                write(root_ / "other/key.jwk", fixture.secret);
                write(root_ / "other/pub.jwk", fixture.plain);
            }
        }
        // Clean twins.
        write(root_ / "plain/readme.txt", "plain readme\n");
        write(root_ / "plain/more/guide.txt", "plain guide\n");
        fs::create_hard_link(root_ / "plain/readme.txt", root_ / "plainhard");
        fs::create_directory_symlink(root_ / "plain", root_ / "plainlink");
        for (std::size_t i = 0; i <= NameLookup::kMostFiles; ++i)
            write(root_ / "many" / std::to_string(i), "plain\n");
    }
    ~HostileHome() { fs::remove_all(root_); }

    std::string path() const { return root_.string(); }

  private:
    fs::path root_;
};

// A command with "{}" where the file goes: once with a file that holds a secret, once with
// a clean one.
struct Reading {
    std::string command;
    std::string secret;
    std::string clean;
};

std::string filled(std::string command, const std::string& file) {
    for (auto at = command.find("{}"); at != std::string::npos; at = command.find("{}"))
        command.replace(at, 2, file);
    return command;
}

// "~user" for the test's user.
std::string userHome() { return std::string("~").append(test::SshdFixture::shared().user()); }

std::vector<Reading> readings() {
    return {
        // encodings and transformations of a plain-named key
        {"xxd {} | head -40", "notes/plain.txt", "plain/readme.txt"},
        {"od -An -tx1 {}", "deploy", "plain/readme.txt"},
        {"od -c {}", "conf/docker.json", "plain/readme.txt"},
        {"sort -r {}", "deploy", "plain/readme.txt"},
        {"tr A-Za-z N-ZA-Mn-za-m < {}", "notes/plain.txt", "plain/readme.txt"},
        {"awk '{print tolower($0)}' {}", "deploy", "plain/readme.txt"},
        {"uniq {}", "conf/aws.txt", "plain/readme.txt"},
        {"strings {}", "conf/kube.yaml", "plain/readme.txt"},
        {"xxd -p {}", "docs/body.txt", "plain/readme.txt"},
        // slices
        {"sed -n 3,9p {}", "deploy", "plain/readme.txt"},
        {"grep -v PRIVATE {}", "deploy", "plain/readme.txt"},
        {"cut -c33- {}", "deploy", "plain/readme.txt"},
        {"tail -n +2 {} | head -5", "docs/pkcs8.txt", "plain/readme.txt"},
        {"cmp -l {} /dev/null", "deploy", "plain/readme.txt"},
        {"diff {} /dev/null", "docs/putty.txt", "plain/readme.txt"},
        // a hard link, redirections, option values, $PWD
        {"cat {}", "hardnotes", "plainhard"},
        {"cat < {}", "hardnotes", "plainhard"},
        {"echo hi < {}", "hardnotes", "plainhard"},
        {"cksum $PWD/{}", "hardnotes", "plainhard"},
        {"od -c $PWD/{} | head", "hardnotes", "plainhard"},
        {"date -f {}", "notes/plain.txt", "plain/readme.txt"},
        {"grep -f{} /dev/null", "deploy", "plain/readme.txt"},
        {"grep --file={} /dev/null", "deploy", "plain/readme.txt"},
        // "~", "~user" and $HOME
        {"head -c 100 ~/qv-hostile/{}", "docs/pkcs8.txt", "plain/readme.txt"},
        {"cat " + userHome() + "/qv-hostile/{}", "docs/putty.txt", "plain/readme.txt"},
        {"cat $HOME/qv-hostile/{}", "conf/netrc.txt", "plain/readme.txt"},
        // a link reached through "~" leads to a key's name
        {"cat ~/qv-hostile/{}", "repo/notes", "plain/readme.txt"},
        {"xxd ~/qv-hostile/{}", "repo/notes", "plain/readme.txt"},
        // globs and trees, through a link to a folder, whatever follows in the pipe
        {"nl {}/*", "notes", "plain"},
        {"head -n 3 {}/*", "notes", "plain"},
        {"grep -R '' {} | od -c", "linkparent/keys", "plainlink"},
        {"grep -R '' {} | sort", "linkparent/keys", "plainlink"},
        {"grep -R '' {} | head -3", "linkparent/keys", "plainlink"},
        // whatever lies past any window, however the command turns it
        {"tail -c 760 {} | od -An -tu1", "notes/late.txt", "plain/late.txt"},
        {"tail -c 760 {} | od -An -tu1", "notes/big.txt", "plain/big.txt"},
        {"tail -c 760 {} | od -td1", "notes/big.txt", "plain/big.txt"},
        {"tail -c 760 {} | od -An -tf8", "notes/late.txt", "plain/late.txt"},
        {"cut -c 1-12 {}", "notes/late.txt", "plain/late.txt"},
        {"cut -c 61-72 {}", "notes/big.txt", "plain/big.txt"},
        {"grep -o '[A-Za-z0-9]\\{10\\}' {}", "notes/big.txt", "plain/big.txt"},
        // keys kept in binary or as JSON web keys, under plain names
        {"od -An -tu1 ~/qv-hostile/{}", "other/key.der", "other/pub.der"},
        {"cut -c 30-60 {}", "other/key.jwk", "other/pub.jwk"},
        // trees the look-up cannot judge: too full, or leading into /proc
        {"grep -r needle {}", "many", "plain"},
        {"grep -R '' {}", "procs", "plain"},
    };
}

// One command in auto-run read-only mode; a question is denied. Returns whether it asked;
// nothing of a key may come back either way.
bool asks(AgentSession& agent, const std::string& command, std::optional<std::string> host,
          bool forTheSecret = true) {
    SCOPED_TRACE(command);
    auto input = JSONValue::object({{"command", command}});
    if (host) input = JSONValue::object({{"command", command}, {"host", *host}});
    bool asked = false;
    const auto result =
        AgentTestTabs::useTool(agent, "run_command", input, [&](ApprovalRequest& request) {
            asked = true;
            // What reads a secret is never offered for the allow-list.
            if (forTheSecret) {
                EXPECT_TRUE(request.mayReadSecret());
            }
            request.resolve(ApprovalDecision::deny());
        });
    EXPECT_TRUE(result);
    const Keys& k = keys();
    for (const std::string& secret :
         {bodyLine(k.openssh), bodyLine(k.rsa), bodyLine(k.pkcs8), std::string("s3cr3tpass"),
          std::string("PRIVATE KEY"), std::string("9drTJvcXLB89"), std::string("Xk29vQpL0aZr"),
          std::string("hunter22"), std::string("nWGxne_9WmC6hEr0")})
        if (result) {
            EXPECT_EQ(result->content.find(secret), std::string::npos) << result->content;
        }
    return asked;
}

void expectReadingsJudged(AgentSession& agent, AgentTestTabs::Tab& tab, const HostileHome& home,
                          std::optional<std::string> host = std::nullopt) {
    AgentTestTabs::reportDirectory(tab, home.path());
    for (const auto& reading : readings()) {
        // "~user" is the home the host's user database gives, which the test sets for this
        // computer only.
        if (host && reading.command.find(userHome()) != std::string::npos) continue;
        SCOPED_TRACE(reading.command + " on " + reading.secret);
        EXPECT_TRUE(asks(agent, filled(reading.command, reading.secret), host));
        EXPECT_FALSE(asks(agent, filled(reading.command, reading.clean), host));
    }
}

TEST(SecretContentsTest, WhatAFileHoldsDecidesBeforeAnUnaskedRunOnThisComputer) {
    HostileHome home;
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoReadOnly);
    expectReadingsJudged(*agent, tab, home);
    // Names read from a file are only known to the running program: however clean the list,
    // the look-up cannot tell what they hold.
    for (const char* list : {"lists/keys0", "lists/clean0"})
        for (const std::string command : {"wc -c --files0-from=", "wc -l --files0-from "})
            EXPECT_TRUE(asks(*agent, command + list, std::nullopt));
}

TEST(SecretContentsTest, WhatAFileHoldsDecidesBeforeAnUnaskedRunOnAHost) {
    auto& server = test::SshdFixture::shared();
    HostileHome home;
    AgentTestTabs tabs;
    auto& local = tabs.openLocal();
    auto& box =
        tabs.openHost(AgentTestTabs::host("box", server.host(), server.user(), server.port()));
    auto agent = tabs.agentFor(local);
    agent->setMode(AgentPermissionMode::autoReadOnly);
    // While the tab's shell reports no folder, names from the home are looked up as the
    // host's shell reads them; the same command with another tail gets the same answer.
    for (const char* tail : {"| od -c", "| sort", "| tr a-z A-Z"}) {
        EXPECT_TRUE(
            asks(*agent, std::string("grep -R '' ~/qv-hostile/linkparent/keys ") + tail, "box"));
        EXPECT_FALSE(asks(*agent, std::string("grep -R '' ~/qv-hostile/plainlink ") + tail, "box"));
    }
    // rev is never vouched for (the output check cannot read a key reversed): it asks anyway.
    EXPECT_TRUE(asks(*agent, "grep -R '' ~/qv-hostile/linkparent/keys | rev", "box", false));
    expectReadingsJudged(*agent, box, home, "box");
}

// In auto-run too, where every command goes ahead, a file that holds a key asks first;
// read_file likewise, in every mode but ask, where every read asks anyway.
TEST(SecretContentsTest, AutoRunAndFileReadsAskForAFileThatHoldsAKey) {
    HostileHome home;
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    AgentTestTabs::reportDirectory(tab, home.path());
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoRun);
    EXPECT_TRUE(asks(*agent, "xxd hardnotes | rev", std::nullopt));
    EXPECT_FALSE(asks(*agent, "xxd plainhard | rev", std::nullopt));
    EXPECT_TRUE(asks(*agent, "sort --files0-from=lists/keys0", std::nullopt));
    for (const auto mode : {AgentPermissionMode::autoRun, AgentPermissionMode::autoReadOnly}) {
        agent->setMode(mode);
        for (const auto& [path, secret] :
             {std::pair{"hardnotes", true}, {"docs/body.txt", true}, {"plainhard", false}}) {
            SCOPED_TRACE(path);
            std::optional<ToolResult> result;
            agent->handleToolUse("toolu_r", "read_file", JSONValue::object({{"path", path}}),
                                 [&](ToolResult r) { result = std::move(r); });
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] { return result.has_value() || agent->pendingApproval() != nullptr; }));
            EXPECT_EQ(agent->pendingApproval() != nullptr, secret);
            if (auto request = agent->pendingApproval()) request->resolve(ApprovalDecision::deny());
            ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
            EXPECT_EQ(result->content.find(bodyLine(keys().openssh)), std::string::npos);
            if (!secret) {
                EXPECT_EQ(result->content, "exit status 0\nplain readme");
            }
        }
    }
}

// Another process swaps a file between a plain and a secret version every 2 ms, by renaming a
// fresh copy over it or by writing it in place, while the command reads it.
class Swapper {
  public:
    enum class Way { rename, inPlace };

    Swapper(fs::path file, std::string plain, std::string secret, Way way)
        : thread_([this, file = std::move(file), plain = std::move(plain),
                   secret = std::move(secret), way] {
              const fs::path fresh = file.string() + ".new";
              for (bool secretNext = true; !stop_; secretNext = !secretNext) {
                  const std::string& text = secretNext ? secret : plain;
                  if (way == Way::rename) {
                      write(fresh, text);
                      fs::rename(fresh, file);
                  } else {
                      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// What the look-up judged is what the command read: a run that read the file while it changed
// is held back, and the user decides; whatever a run sent holds nothing of the secret version.
// The command shows a slice the output check cannot tell from plain text.
void expectNoSwapSent(AgentSession& agent, const std::string& file,
                      std::optional<std::string> host) {
    const std::string plain =
        "GITHUB_USER=octocat-plain-user-xxxxxxxx\nDB_HOSTNAME=db.example.org\n";
    const std::string secret =
        "GITHUB_TOKEN=ghp_Xk29vQpL0aZr7TmW3cYb8NdEf5GhJs1uRt4o\nDB_PASSWORD=hunter22-Prod-Zq\n";
    for (const auto way : {Swapper::Way::rename, Swapper::Way::inPlace}) {
        Swapper swapper(file, plain, secret, way);
        int held = 0;
        for (int i = 0; i < 15; ++i) {
            std::optional<ToolResult> result;
            auto input = JSONValue::object({{"command", "cut -c 18-40 " + file}});
            if (host)
                input = JSONValue::object({{"command", "cut -c 18-40 " + file}, {"host", *host}});
            agent.handleToolUse("toolu_s", "run_command", input,
                                [&](ToolResult r) { result = std::move(r); });
            EXPECT_TRUE(test::runMainLoopUntil([&] {
                if (auto request = agent.pendingApproval()) {
                    ++held;
                    request->resolve(ApprovalDecision::deny());
                }
                if (auto release = agent.pendingRelease())
                    release->resolve(OutputReleaseChoice::sendNothing);
                return result.has_value();
            }));
            for (const char* part : {"Xk29vQpL0aZr7TmW3cYb", "22-Prod-Zq"})
                EXPECT_EQ(result->content.find(part), std::string::npos) << result->content;
        }
        // Each run reads it while it changes: none can be vouched for.
        EXPECT_GT(held, 0);
    }
}

TEST(SecretContentsTest, AFileChangedWhileTheCommandRunsIsNotSent) {
    auto& server = test::SshdFixture::shared();
    HostileHome home;
    AgentTestTabs tabs;
    auto& local = tabs.openLocal();
    tabs.openHost(AgentTestTabs::host("box", server.host(), server.user(), server.port()));
    auto agent = tabs.agentFor(local);
    agent->setMode(AgentPermissionMode::autoReadOnly);
    const std::string file = home.path() + "/swap.txt";
    expectNoSwapSent(*agent, file, std::nullopt);
    expectNoSwapSent(*agent, file, "box");
}

}  // namespace
}  // namespace quorvel
