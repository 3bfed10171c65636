#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AgentTestTabs.h"
#include "core/assistant/AssistantContext.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/assistant/agent/ApprovalGate.h"
#include "core/assistant/agent/ToolRun.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::AgentTestTabs;
using test::runMainLoopUntil;
using test::TempDir;
using Kind = ToolRun::State::Kind;

JSONValue input(std::initializer_list<JSONValue::Member> members) {
    return JSONValue::object(members);
}

// One tool call on a conversation, with its answer once it came.
struct Call {
    std::optional<ToolResult> result;

    void start(AgentSession& agent, const std::string& name, const JSONValue& in,
               const std::string& id = "toolu_1") {
        agent.handleToolUse(id, name, in, [this](ToolResult r) { result = std::move(r); });
    }
    bool waitForResult() {
        return runMainLoopUntil([this] { return result.has_value(); });
    }
};

std::shared_ptr<ToolRun> lastRun(const AgentSession& agent) {
    for (auto it = agent.transcript().rbegin(); it != agent.transcript().rend(); ++it)
        if (it->run) return it->run;
    return nullptr;
}

TEST(ApprovalGateTest, DecidesInRuleOrderAndSaysWhyItAsks) {
    using M = AgentPermissionMode;
    using K = WaitReason::Kind;
    const ApprovalFlags command{.allowListApplies = true}, terminal{.alwaysAsks = true},
        write{.writesFile = true}, none{};
    // Goes ahead (unasked: because it only reads or the list let it), or asks for a reason.
    struct Expected {
        bool goAhead = false;
        bool unasked = false;
        std::optional<K> reason;
    };
    const Expected go{true, false, std::nullopt}, unasked{true, true, std::nullopt},
        danger{false, false, K::catastrophic};
    auto asks = [](K kind) { return Expected{false, false, kind}; };
    struct Case {
        std::string command;
        M mode;
        std::set<std::string> allowed;
        ApprovalFlags flags;
        Expected verdict;
    };
    const Case cases[] = {
        {"ls -la", M::autoRun, {}, none, go},
        {"ls -la", M::autoRun, {}, terminal, asks(K::typedIntoTerminal)},
        {"ls -la", M::autoReadOnly, {}, none, unasked},
        {"ls -la", M::ask, {}, none, asks(K::everyTime)},
        {"touch x", M::autoReadOnly, {}, none, asks(K::notReadOnly)},
        {"touch x", M::autoReadOnly, {"touch"}, command, unasked},
        {"touch x", M::ask, {"touch"}, none, asks(K::everyTime)},  // write_file never uses it
        {"write /etc/motd", M::autoReadOnly, {}, write, asks(K::writesAFile)},
        {"write ~/.ssh/id_rsa", M::autoRun, {}, write, go},
        {"/usr/bin/git status", M::ask, {"git"}, command, unasked},
        {"sudo git status", M::ask, {"git"}, command, asks(K::everyTime)},
        {"git log $(touch x)", M::autoReadOnly, {"git"}, command, asks(K::hiddenText)},
        {"ls > out.txt", M::autoReadOnly, {}, command, asks(K::writesOutput)},
        {"ls\npwd", M::autoReadOnly, {}, command, asks(K::controlCharacters)},
        {"git -c core.pager=sh log", M::ask, {"git"}, command, asks(K::everyTime)},
        // A service command passes only as the very use that was allowed; a protected place
        // never passes under a program's name.
        {"systemctl restart nginx", M::ask, {"systemctl restart nginx"}, command, unasked},
        {"systemctl restart nginx", M::ask, {"systemctl"}, command, asks(K::everyTime)},
        {"systemctl stop sshd", M::ask, {"systemctl restart nginx"}, command, asks(K::everyTime)},
        {"cp /tmp/x ~/.bashrc", M::ask, {"cp"}, command, asks(K::everyTime)},
        {"cp x /tmp/y", M::ask, {"cp"}, command, asks(K::unknownFolder)},
        {"rm -rf ~", M::ask, {"rm"}, command, danger},
        // A private key or credential file is never read unasked, whatever the mode or list.
        {"cat ~/.ssh/id_ed25519", M::autoRun, {}, none, asks(K::secretName)},
        {"cat ~/.ssh/id_ed25519", M::autoReadOnly, {}, none, asks(K::secretName)},
        {"grep -r x ~/.aws", M::ask, {"grep"}, command, asks(K::secretName)},
        {"cat ~/.ssh/id_ed25519.pub", M::autoReadOnly, {}, none, unasked},
        // So is a secret reached without naming a key: a whole tree, the environment, a
        // file whose name only the running command knows.
        {"grep -d recurse -a PRIVATE /root", M::autoRun, {}, none, asks(K::secretTree)},
        {"diff -rN /root /tmp/empty", M::ask, {"diff"}, command, asks(K::secretTree)},
        {"env", M::autoReadOnly, {}, none, asks(K::environment)},
        {"ps e", M::autoRun, {}, none, asks(K::environment)},
        {"echo $GITHUB_TOKEN", M::autoRun, {}, none, asks(K::environment)},
        {"kubectl config view --raw", M::autoRun, {}, none, asks(K::storedSecret)},
        {"cat \"$f\"", M::autoRun, {}, none, asks(K::environment)},
        {"find /srv | xargs cat", M::autoRun, {}, none, asks(K::namesFromInput)},
        {"cat /proc/self/root/proc/self/environ", M::autoReadOnly, {}, none, asks(K::secretName)},
        {"grep -r -A3 PRIVATE .", M::autoRun, {}, none, asks(K::unknownFolder)},
        {"ls -la /root", M::autoReadOnly, {}, none, unasked},
        // Catastrophic wins over every mode, the list and a forced question, after the
        // white space is made single blanks.
        {"rm  -rf\n/", M::autoRun, {"rm"}, command, danger},
        {"sudo\treboot", M::autoReadOnly, {}, terminal, danger},
    };
    for (const auto& c : cases) {
        const auto verdict = approvalVerdict(c.command, c.mode, c.allowed, c.flags);
        EXPECT_EQ(verdict.goAhead, c.verdict.goAhead) << c.command;
        EXPECT_EQ(verdict.unasked, c.verdict.unasked) << c.command;
        ASSERT_EQ(verdict.reason.has_value(), c.verdict.reason.has_value()) << c.command;
        if (verdict.reason) {
            EXPECT_EQ(verdict.reason->kind, *c.verdict.reason) << c.command;
            EXPECT_FALSE(verdict.reason->text().empty()) << c.command;
        }
    }
}

class AgentToolCallTest : public ::testing::Test {
  protected:
    AgentToolCallTest() : local(tabs.openLocal()) {}

    std::shared_ptr<AgentSession> agent(AgentPermissionMode mode, AgentTestTabs::Tab& tab) {
        auto conversation = tabs.agentFor(tab);
        conversation->setMode(mode);
        return conversation;
    }

    AgentTestTabs tabs;
    AgentTestTabs::Tab& local;
};

TEST_F(AgentToolCallTest, RunsACommandWithoutAskingWhenTheModeAllows) {
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    Call call;
    call.start(*conversation, "run_command",
               input({{"command", "printf out; echo err >&2; exit 3"}, {"explanation", "why"}}));
    ASSERT_TRUE(call.waitForResult());
    EXPECT_EQ(*call.result, (ToolResult{"exit status 3\nout\n[stderr] err", true}));
    auto run = lastRun(*conversation);
    EXPECT_EQ(run->state(), ToolRun::State::finished(3));
    EXPECT_EQ(run->explanation(), "why");
    EXPECT_EQ(run->hostPrefix(), "");
    EXPECT_EQ(conversation->pendingApproval(), nullptr);
    EXPECT_NE(local.terminal->written.find("exit 3 \u2014 exit 3"), std::string::npos)
        << local.terminal->written;
}

TEST_F(AgentToolCallTest, EmptySuccessSaysNoOutput) {
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    Call call;
    call.start(*conversation, "run_command", input({{"command", "true"}}));
    ASSERT_TRUE(call.waitForResult());
    EXPECT_EQ(*call.result, (ToolResult{"exit status 0\n(no output)", false}));
    EXPECT_EQ(lastRun(*conversation)->output(), "(no output)");
}

TEST_F(AgentToolCallTest, DenialIsToldToTheModelAndEchoed) {
    auto conversation = agent(AgentPermissionMode::ask, local);
    Call call;
    call.start(*conversation, "run_command", input({{"command", "touch x"}}));
    auto request = conversation->pendingApproval();
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->isCatastrophic());
    EXPECT_EQ(request->hostDescription(), "this computer");
    EXPECT_EQ(lastRun(*conversation)->state().kind(), Kind::awaitingApproval);

    request->resolve(ApprovalDecision::deny());
    request->resolve(ApprovalDecision::approve("touch x"));  // a late answer changes nothing
    ASSERT_TRUE(call.result);
    EXPECT_EQ(*call.result,
              (ToolResult{"The user denied this command. Ask what they would prefer.", true}));
    EXPECT_EQ(conversation->pendingApproval(), nullptr);
    auto run = lastRun(*conversation);
    EXPECT_EQ(run->state().kind(), Kind::denied);
    EXPECT_EQ(run->output(), "Denied.");
    EXPECT_EQ(local.terminal->written, "\x1b[2m\u25b6 touch x \u2014 denied\x1b[0m\n");
}

TEST_F(AgentToolCallTest, AlwaysAllowLetsTheProgramRunLaterButNotBehindSudo) {
    TempDir folder;
    AgentTestTabs::reportDirectory(local, folder.path().string());
    auto conversation = agent(AgentPermissionMode::ask, local);
    Call first;
    first.start(*conversation, "run_command", input({{"command", "/usr/bin/touch a"}}));
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    conversation->pendingApproval()->resolve(ApprovalDecision::alwaysAllow("/usr/bin/touch b"));
    ASSERT_TRUE(first.waitForResult());
    EXPECT_EQ(conversation->sessionAllowed(), std::set<std::string>{"touch"});
    EXPECT_EQ(lastRun(*conversation)->command(), "/usr/bin/touch b");
    EXPECT_TRUE(
        std::filesystem::exists(folder / "b"));  // the edited command ran, in the tab's folder
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));

    Call second;
    second.start(*conversation, "run_command", input({{"command", "touch c"}}), "toolu_2");
    EXPECT_EQ(conversation->pendingApproval(), nullptr);
    ASSERT_TRUE(second.waitForResult());
    EXPECT_TRUE(std::filesystem::exists(folder / "c"));

    Call third;
    third.start(*conversation, "run_command", input({{"command", "sudo touch d"}}), "toolu_3");
    EXPECT_NE(conversation->pendingApproval(), nullptr);
    conversation->stop();
}

// No program name on the allow-list covers a change to a protected place or a set-id bit, and
// removing a home asks as a catastrophic command; elsewhere the same programs go on unasked.
TEST_F(AgentToolCallTest, AllowanceCoversNoProtectedPlace) {
    TempDir folder;
    AgentTestTabs::reportDirectory(local, folder.path().string());
    auto conversation = agent(AgentPermissionMode::ask, local);
    int calls = 0;
    auto start = [&](Call& call, const std::string& command) {
        call.start(*conversation, "run_command", input({{"command", command}}),
                   "toolu_" + std::to_string(++calls));
    };
    for (const char* command : {"touch a && cp a b", "rm -f b", "chmod 755 a", "ln -sf a c"}) {
        Call call;
        start(call, command);
        ASSERT_NE(conversation->pendingApproval(), nullptr) << command;
        conversation->pendingApproval()->resolve(ApprovalDecision::alwaysAllow(command));
        ASSERT_TRUE(call.waitForResult());
    }
    EXPECT_EQ(conversation->sessionAllowed(),
              (std::set<std::string>{"chmod", "cp", "ln", "rm", "touch"}));

    Call unasked;
    start(unasked, "cp a d");
    EXPECT_EQ(conversation->pendingApproval(), nullptr);
    ASSERT_TRUE(unasked.waitForResult());
    EXPECT_TRUE(std::filesystem::exists(folder / "d"));

    // Each would do no harm if it ran: the places named do not exist.
    struct Case {
        const char* command;
        bool catastrophic;
    } cases[] = {
        {"cp a /home/quorvel-no-such-user/.bashrc", false},
        {"cp a /etc/cron.d/quorvel-no-such-folder/x", false},
        {"ln -sf a no-such-folder/.ssh/authorized_keys", false},
        {"chmod u+s a", false},
        {"rm -rf ~quorvel-no-such-user", true},
    };
    for (const auto& c : cases) {
        Call call;
        start(call, c.command);
        auto request = conversation->pendingApproval();
        ASSERT_NE(request, nullptr) << c.command;
        EXPECT_EQ(request->isCatastrophic(), c.catastrophic) << c.command;
        request->resolve(ApprovalDecision::deny());
        ASSERT_TRUE(call.waitForResult());
    }
}

TEST_F(AgentToolCallTest, CatastrophicCommandsAskEvenInAutoRun) {
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    AgentTestTabs::showPrompt(local);
    Call call;
    call.start(*conversation, "run_in_terminal", input({{"command", "sudo  mkfs.ext4 /dev/sdb"}}));
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    EXPECT_TRUE(conversation->pendingApproval()->isCatastrophic());
    conversation->stop();
    ASSERT_TRUE(call.result);
    EXPECT_EQ(call.result->content,
              "The user denied running sudo  mkfs.ext4 /dev/sdb in the terminal.");
    EXPECT_EQ(local.terminal->typed, "");
}

TEST_F(AgentToolCallTest, RunInTerminalTypesTheApprovedCommand) {
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    AgentTestTabs::showPrompt(local);
    Call call;
    call.start(*conversation, "run_in_terminal", input({{"command", "sudo apt upgrade"}}));
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    conversation->pendingApproval()->resolve(ApprovalDecision::approve("sudo apt full-upgrade"));
    ASSERT_TRUE(call.result);
    EXPECT_FALSE(call.result->isError);
    EXPECT_EQ(call.result->content,
              "Typed into the user's terminal and pressed Return. Output is not captured \u2014 "
              "the user can see it. Ask them what it printed if you need to know.");
    EXPECT_EQ(local.terminal->pasted + local.terminal->typed, "sudo apt full-upgrade\r");
    EXPECT_EQ(local.terminal->written, "");  // typed commands get no echo line
    EXPECT_EQ(lastRun(*conversation)->state().kind(), Kind::typedIntoTerminal);
}

// What is not typed shows in its row as well as in the tool result: the control characters
// that would act as keys, text the shell would not read as shown, a shell that marks no
// prompts, and a line that stopped being empty while the sheet was up.
TEST_F(AgentToolCallTest, RunInTerminalTypesOnlyWholeCommandsAtAnEmptyPrompt) {
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    auto refusedUnasked = [&](const std::string& command) {
        Call call;
        call.start(*conversation, "run_in_terminal", input({{"command", command}}));
        EXPECT_EQ(conversation->pendingApproval(), nullptr) << command;
        const auto run = lastRun(*conversation);
        EXPECT_EQ(run->command(), command);
        EXPECT_EQ(run->state().kind(), Kind::failed) << command;
        EXPECT_EQ(run->output(), run->state().reason());
        EXPECT_TRUE(call.result && call.result->isError) << command;
        return call.result.value_or(ToolResult{});
    };
    EXPECT_NE(refusedUnasked("top").content.find("does not mark its prompts"), std::string::npos);

    AgentTestTabs::showPrompt(local);
    for (const std::string command :
         {"rm -v keep/k\tx", "echo a\nrm b", "ls\x1b[D\x1b[Drm ", "ls \u009b1m", "ls\x7f"})
        EXPECT_EQ(refusedUnasked(command).content, AgentTexts::kTerminalControlCharacters);
    for (const std::string command :
         {"echo sheet-said: !!", "echo one \\", "cat > f <<EOF", "for f in *; do"})
        EXPECT_NE(refusedUnasked(command).content.find("would not read this command as shown"),
                  std::string::npos)
            << command;

    // Nor when the sheet's editor let a key or an open quote in.
    for (const std::string edited : {"rm -v keep/k\t", "echo 'it"}) {
        Call call;
        call.start(*conversation, "run_in_terminal", input({{"command", "rm -v keep/k"}}));
        ASSERT_NE(conversation->pendingApproval(), nullptr);
        conversation->pendingApproval()->resolve(ApprovalDecision::approve(edited));
        ASSERT_TRUE(call.result);
        EXPECT_TRUE(call.result->isError);
        EXPECT_EQ(lastRun(*conversation)->state().kind(), Kind::failed);
    }

    // The user typed on the line while the sheet was up.
    Call late;
    late.start(*conversation, "run_in_terminal", input({{"command", "htop"}}));
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    local.terminal->emitInput("ls");
    conversation->pendingApproval()->resolve(ApprovalDecision::approve("htop"));
    ASSERT_TRUE(late.result);
    EXPECT_TRUE(late.result->isError);
    EXPECT_NE(late.result->content.find("not waiting at an empty shell prompt"), std::string::npos);
    EXPECT_EQ(local.terminal->pasted + local.terminal->typed, "");
}

// This computer's target is the first local tab: with none open, there is no terminal to
// type into, and the echo of a command goes to the panel's own tab.
TEST_F(AgentToolCallTest, ThisComputerWithoutALocalTab) {
    auto& web = tabs.openHost(AgentTestTabs::host("web", "web.example.com"));
    tabs.close(local);
    auto conversation = agent(AgentPermissionMode::autoRun, web);

    Call typed;
    typed.start(*conversation, "run_in_terminal", input({{"command", "top"}, {"host", "local"}}));
    ASSERT_TRUE(typed.result);
    EXPECT_EQ(*typed.result,
              (ToolResult{"There is no open terminal for local to type into \u2014 use "
                          "run_command there instead.",
                          true}));
    EXPECT_TRUE(conversation->transcript().empty());

    Call ran;
    ran.start(*conversation, "run_command", input({{"command", "echo hi"}, {"host", "here"}}));
    ASSERT_TRUE(ran.waitForResult());
    EXPECT_EQ(lastRun(*conversation)->hostPrefix(), "local: ");
    EXPECT_NE(web.terminal->written.find("echo hi \u2014 exit 0"), std::string::npos);
}

TEST_F(AgentToolCallTest, ReadFileWaitsOnlyInAskMode) {
    TempDir folder;
    std::ofstream(folder / "notes.txt") << "hello\n";
    const std::string path = (folder / "notes.txt").string();

    auto quick = agent(AgentPermissionMode::autoReadOnly, local);
    Call read;
    read.start(*quick, "read_file", input({{"path", path}}));
    EXPECT_EQ(quick->pendingApproval(), nullptr);
    EXPECT_EQ(lastRun(*quick)->state().kind(), Kind::running);
    EXPECT_EQ(lastRun(*quick)->command(), "read " + path);
    ASSERT_TRUE(read.waitForResult());
    EXPECT_EQ(*read.result, (ToolResult{"exit status 0\nhello", false}));

    auto careful = agent(AgentPermissionMode::ask, local);
    Call allowed;
    allowed.start(*careful, "read_file", input({{"path", path}}));
    ASSERT_NE(careful->pendingApproval(), nullptr);
    careful->pendingApproval()->resolve(ApprovalDecision::alwaysAllow("read /etc/shadow"));
    ASSERT_TRUE(allowed.waitForResult());
    // The file of the input is read, and a read lets nothing onto the allow-list.
    EXPECT_EQ(allowed.result->content, "exit status 0\nhello");
    EXPECT_EQ(lastRun(*careful)->command(), "read " + path);
    EXPECT_TRUE(careful->sessionAllowed().empty());

    Call asked;
    asked.start(*careful, "read_file", input({{"path", path}}));
    ASSERT_NE(careful->pendingApproval(), nullptr);
    careful->pendingApproval()->resolve(ApprovalDecision::deny());
    ASSERT_TRUE(asked.result);
    EXPECT_EQ(*asked.result, (ToolResult{"The user denied reading " + path + ".", true}));
}

// A key would go to the service: reading one asks even in Auto-run, by path or from a folder
// of keys; an ordinary file in that mode is read at once.
TEST_F(AgentToolCallTest, ReadingAKeyAsksInEveryMode) {
    TempDir home;
    std::filesystem::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "id_ed25519") << "PRIVATE\n";
    std::ofstream(home / "notes.txt") << "hello\n";
    const std::string key = (home / ".ssh" / "id_ed25519").string();

    auto conversation = agent(AgentPermissionMode::autoRun, local);
    Call read;
    read.start(*conversation, "read_file", input({{"path", key}}));
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    EXPECT_EQ(lastRun(*conversation)->state().kind(), Kind::awaitingApproval);
    conversation->pendingApproval()->resolve(ApprovalDecision::deny());
    ASSERT_TRUE(read.result);
    EXPECT_EQ(*read.result, (ToolResult{"The user denied reading " + key + ".", true}));

    AgentTestTabs::reportDirectory(local, (home / ".ssh").string());
    Call relative;
    relative.start(*conversation, "read_file", input({{"path", "id_ed25519"}}), "toolu_2");
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    conversation->pendingApproval()->resolve(ApprovalDecision::deny());

    Call cat;
    cat.start(*conversation, "run_command", input({{"command", "cat " + key}}), "toolu_3");
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    conversation->pendingApproval()->resolve(ApprovalDecision::deny());
    ASSERT_TRUE(cat.result);
    EXPECT_TRUE(cat.result->isError);

    // On a host too: the question comes before anything runs there.
    tabs.openHost(AgentTestTabs::host("web", "web.example.com"));
    Call remote;
    remote.start(*conversation, "run_command",
                 input({{"command", "base64 /root/.ssh/id_rsa"}, {"host", "web"}}), "toolu_5");
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    EXPECT_EQ(conversation->pendingApproval()->hostDescription(), "web.example.com");
    conversation->pendingApproval()->resolve(ApprovalDecision::deny());

    // Another process's environment and a raw disk hold secrets too.
    for (const char* path : {"/proc/self/environ", "/dev/sda"}) {
        Call secret;
        secret.start(*conversation, "read_file", input({{"path", path}}), "toolu_6");
        ASSERT_NE(conversation->pendingApproval(), nullptr) << path;
        conversation->pendingApproval()->resolve(ApprovalDecision::deny());
    }

    AgentTestTabs::reportDirectory(local, home.path().string());
    Call notes;
    notes.start(*conversation, "read_file", input({{"path", "notes.txt"}}), "toolu_4");
    EXPECT_EQ(conversation->pendingApproval(), nullptr);
    ASSERT_TRUE(notes.waitForResult());
    EXPECT_EQ(*notes.result, (ToolResult{"exit status 0\nhello", false}));
}

// read_file asks the secret policy itself, before the host is asked anything: a key that is
// not there yet leaves the look-up on the host nothing to find.
TEST_F(AgentToolCallTest, ReadFileAsksThePolicyBeforeTheHost) {
    TempDir home;
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    for (const std::string& path : {(home / ".ssh" / "deploy").string(), std::string("/etc/shadow"),
                                    (home / "site.pem").string()}) {
        Call read;
        read.start(*conversation, "read_file", input({{"path", path}}));
        ASSERT_NE(conversation->pendingApproval(), nullptr) << path;
        const auto& reason = conversation->pendingApproval()->reason();
        EXPECT_EQ(reason.kind, WaitReason::Kind::secretName) << path;
        EXPECT_EQ(reason.subject, path);
        EXPECT_TRUE(conversation->pendingApproval()->mayReadSecret());
        conversation->pendingApproval()->resolve(ApprovalDecision::deny());
        ASSERT_TRUE(read.result);
    }
}

// What waits because it reads a secret, or is catastrophic, is approved once and never
// remembered, however the answer comes: the sheet offers no Always Allow, and an answer that
// says so all the same (a stale sheet, a script) adds nothing to the list.
TEST_F(AgentToolCallTest, AlwaysAllowIsRefusedForWhatIsNeverRemembered) {
    TempDir folder;
    std::ofstream(folder / "notes.txt") << "hello\n";
    AgentTestTabs::reportDirectory(local, folder.path().string());
    auto conversation = agent(AgentPermissionMode::ask, local);
    for (const std::string command : {"cat /root/.ssh/id_ed25519", "cat /proc/1/environ",
                                      "head -c 1 /dev/sda", "rm -rf /usr"}) {
        Call call;
        call.start(*conversation, "run_command", input({{"command", command}}));
        ASSERT_NE(conversation->pendingApproval(), nullptr) << command;
        // Never run: only the answer's effect on the list is wanted here.
        conversation->pendingApproval()->resolve(ApprovalDecision::alwaysAllow("true"));
        ASSERT_TRUE(call.waitForResult());
        EXPECT_TRUE(conversation->sessionAllowed().empty()) << command;
    }
    Call plain;
    plain.start(*conversation, "run_command", input({{"command", "cat notes.txt"}}));
    ASSERT_NE(conversation->pendingApproval(), nullptr);
    EXPECT_EQ(conversation->pendingApproval()->reason().kind, WaitReason::Kind::everyTime);
    conversation->pendingApproval()->resolve(ApprovalDecision::alwaysAllow("cat notes.txt"));
    ASSERT_TRUE(plain.waitForResult());
    EXPECT_EQ(conversation->sessionAllowed(), std::set<std::string>{"cat"});
}

// Whatever the file is called and whatever reads it, a key in what a tool gives back goes to
// the service only as the user chooses, in every mode; the user still sees all of it. A file
// that holds one is asked about before it is read at all, even in auto-run, and once approved
// its output still waits for that choice.
TEST_F(AgentToolCallTest, OutputHoldingASecretWaitsForTheUsersChoice) {
    const std::string key =
        "-----BEGIN OPENSSH PRIVATE KEY-----\n"
        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
        "-----END OPENSSH PRIVATE KEY-----";
    TempDir folder;
    std::ofstream(folder / "notes.txt") << "host: web-1\n" << key << "\n";
    AgentTestTabs::reportDirectory(local, folder.path().string());
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    using Choice = OutputReleaseChoice;
    struct Case {
        std::string tool;
        JSONValue in;
        Choice choice;
        ToolResult sent;
    };
    const Case cases[] = {
        {"read_file",
         input({{"path", "notes.txt"}}),
         Choice::sendRedacted,
         {"exit status 0\nhost: web-1\n[redacted private key]", false}},
        {"run_command",
         input({{"command", "cat notes.txt; exit 3"}}),
         Choice::sendNothing,
         {"exit status 3\nThe user withheld this output: it holds what looks like secret "
          "material (private key). Ask the user for what you need from it; do not try to read "
          "the secret another way.",
          true}},
        {"run_command",
         input({{"command", "cat notes.txt"}}),
         Choice::sendAsIs,
         {"exit status 0\nhost: web-1\n" + key, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.dump());
        Call call;
        call.start(*conversation, c.tool, c.in);
        ASSERT_TRUE(runMainLoopUntil([&] { return conversation->pendingApproval() != nullptr; }));
        EXPECT_TRUE(conversation->pendingApproval()->mayReadSecret());
        conversation->pendingApproval()->resolve(
            ApprovalDecision::approve(conversation->pendingApproval()->run()->command()));
        ASSERT_TRUE(runMainLoopUntil([&] { return conversation->pendingRelease() != nullptr; }));
        auto release = conversation->pendingRelease();
        EXPECT_EQ(conversation->pendingApproval(), nullptr);
        EXPECT_EQ(release->run(), lastRun(*conversation));
        EXPECT_EQ(release->kinds(), std::vector<SecretScan::Kind>{SecretScan::Kind::privateKey});
        EXPECT_FALSE(call.result);
        release->resolve(c.choice);
        release->resolve(Choice::sendAsIs);  // a late answer changes nothing
        ASSERT_TRUE(call.result);
        EXPECT_EQ(*call.result, c.sent);
        EXPECT_EQ(conversation->pendingRelease(), nullptr);
        EXPECT_NE(lastRun(*conversation)->output().find(key), std::string::npos);
    }

    // Stop while the question waits: nothing of the output is sent.
    Call stopped;
    stopped.start(*conversation, "read_file", input({{"path", "notes.txt"}}));
    ASSERT_TRUE(runMainLoopUntil([&] { return conversation->pendingApproval() != nullptr; }));
    conversation->pendingApproval()->resolve(ApprovalDecision::approve("read notes.txt"));
    ASSERT_TRUE(runMainLoopUntil([&] { return conversation->pendingRelease() != nullptr; }));
    conversation->stop();
    ASSERT_TRUE(stopped.result);
    EXPECT_EQ(stopped.result->content.find("BEGIN"), std::string::npos);
    EXPECT_NE(stopped.result->content.find("withheld"), std::string::npos);
    EXPECT_EQ(conversation->pendingRelease(), nullptr);
}

// The screen goes with every request unasked, so its secrets never do.
TEST(AgentPromptTest, SecretsOnTheSharedScreenAreReplaced) {
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    tabs.settings().setShareTerminalContext(true);
    tab.terminal->screen = "$ cat .env\nDB_PASSWORD=hunter22\n$ ";
    const std::string prompt = tabs.agentFor(tab)->systemPrompt();
    EXPECT_EQ(prompt.find("hunter22"), std::string::npos);
    EXPECT_NE(prompt.find("DB_PASSWORD=[redacted password]\n$ "), std::string::npos);
    const auto context = AssistantContext::of(*tab.session, true);
    ASSERT_TRUE(context.recentOutput);
    EXPECT_EQ(*context.recentOutput, "$ cat .env\nDB_PASSWORD=[redacted password]\n$ ");
}

TEST_F(AgentToolCallTest, BadCallsAreAnsweredWithoutARun) {
    tabs.openHost(AgentTestTabs::host("web", "web.example.com"));
    auto conversation = agent(AgentPermissionMode::autoRun, local);
    struct Case {
        std::string tool;
        JSONValue in;
        std::string answer;
    };
    const Case cases[] = {
        {"frobnicate", input({{"host", "nowhere"}}),
         "No open session for host 'nowhere'. Reachable now: local, web. The user has to open "
         "a tab to a host before you can use it."},
        {"frobnicate", input({{"host", "WEB"}}), "Unknown tool 'frobnicate'."},
        {"run_command", input({{"command", 42}}), "Missing 'command'."},
        {"run_in_terminal", JSONValue("ls"), "Missing 'command'."},
        {"read_file", input({}), "Missing 'path'."},
        {"write_file", input({{"path", "/tmp/x"}}), "Missing 'path' or 'contents'."},
    };
    for (const auto& c : cases) {
        Call call;
        call.start(*conversation, c.tool, c.in);
        ASSERT_TRUE(call.result) << c.tool;
        EXPECT_EQ(*call.result, (ToolResult{c.answer, true})) << c.tool;
    }
    EXPECT_TRUE(conversation->transcript().empty());
}

TEST_F(AgentToolCallTest, ListHostsNamesEveryTarget) {
    AgentTestTabs::reportDirectory(local, "/srv");
    tabs.openHost(AgentTestTabs::host("Web1", "web.example.com", "admin"));
    auto conversation = agent(AgentPermissionMode::ask, local);
    Call call;
    call.start(*conversation, "list_hosts", input({{"host", "nowhere"}}));
    ASSERT_TRUE(call.result);
    EXPECT_EQ(*call.result, (ToolResult{"Hosts you can reach right now:\n- local: this computer, "
                                        "cwd /srv\n- Web1: admin@web.example.com",
                                        false}));
    auto run = lastRun(*conversation);
    EXPECT_EQ(run->command(), "list hosts");
    EXPECT_EQ(run->state(), ToolRun::State::finished(0));
}

TEST(AgentStateTest, NewConversationStartsFromTheSettings) {
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    tabs.settings().setAgentDefaultMode(AgentPermissionMode::ask);
    auto conversation = tabs.agentFor(tab);
    tabs.settings().setAgentDefaultMode(AgentPermissionMode::autoRun);
    EXPECT_EQ(conversation->mode(), AgentPermissionMode::ask);
    EXPECT_TRUE(conversation->transcript().empty());
    EXPECT_EQ(conversation->usage(), TokenUsage{});
    EXPECT_EQ(conversation->estimatedCost(), std::nullopt);

    int modeChanges = 0;
    conversation->signal_mode_changed().connect([&] { ++modeChanges; });
    conversation->setMode(AgentPermissionMode::ask);
    conversation->setMode(AgentPermissionMode::autoRun);
    EXPECT_EQ(modeChanges, 1);

    EXPECT_NE(ToolRun::State::failed("a"), ToolRun::State::failed("b"));
    EXPECT_EQ(ToolRun::State::finished(0), ToolRun::State::finished(0));
}

TEST(AgentStateTest, BlankTextSendsNothing) {
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    auto conversation = tabs.agentFor(tab);
    conversation->send(" \n\t ");
    EXPECT_FALSE(conversation->isRunning());
    EXPECT_TRUE(conversation->messages().empty());
    conversation->stop();  // idle: nothing to see
    EXPECT_TRUE(conversation->transcript().empty());
}

}  // namespace
}  // namespace quorvel
