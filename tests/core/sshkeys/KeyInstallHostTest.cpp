// Putting a public key on a real OpenSSH server over the tab's shared connection: the script
// itself against each state of authorized_keys, and the whole command with its alerts.
#include <glibmm.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/hosttools/SSHKeyInstall.h"
#include "core/hosttools/SSHKeyInstallFlow.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/MainLoopUntil.h"
#include "support/RecordingTerminalEngine.h"
#include "support/SampleFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::runMainLoopUntil;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace K = SSHKeyInstall;

const K::PublicKey kKey{"id_ed25519.pub", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB== o'brien@laptop",
                        "AAAAC3NzaC1lZDI1NTE5AAAAIB=="};

// An ssh tab to the test server with its master running, and the server account's
// authorized_keys (not the one the server itself trusts) emptied.
class KeyInstallHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& server = test::SshdFixture::shared();
        fs::remove_all(server.home() / ".ssh" / "authorized_keys");
        session_ = makeSession(server.port());
        ASSERT_TRUE(session_->muxSocketPath());
        auto arguments = ConnectionSharing::sshMasterOptions(*session_->muxSocketPath());
        auto host = SSHArguments::forHost(server.user(), server.host(), server.port());
        arguments.insert(arguments.end(), host.begin(), host.end());
        master_ = std::make_unique<test::SshMaster>(arguments);
        ASSERT_TRUE(master_->waitForSocket(*session_->muxSocketPath())) << master_->output();
    }
    void TearDown() override {
        master_.reset();
        if (session_ && session_->muxSocketPath()) ::unlink(session_->muxSocketPath()->c_str());
        fs::remove_all(authorizedKeys());
    }

    std::shared_ptr<TerminalSession> makeSession(int port) {
        auto& server = test::SshdFixture::shared();
        auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(), port, "",
                                              nullptr);
        return TerminalSession::create(host, test::RecordingTerminalEngine::factory(&view_),
                                       [](std::string, auto) { return Task(); });
    }

    static fs::path authorizedKeys() {
        return test::SshdFixture::shared().home() / ".ssh" / "authorized_keys";
    }

    K::Outcome install(const K::PublicKey& key) {
        auto result = session_->toolRunner()->run(K::installScript(key), std::nullopt,
                                                  test::kWaitLimit, CancellationToken());
        return K::outcome(result);
    }

    // Runs the command, choosing the key at choice when the chooser comes; the alerts it
    // showed, the chooser's text first when there was one.
    std::vector<AlertText> runFlow(std::shared_ptr<TerminalSession> session,
                                   const fs::path& keyFolder, std::optional<std::size_t> choice,
                                   std::chrono::milliseconds timeout = test::kWaitLimit) {
        std::vector<AlertText> shown;
        bool ended = false;
        SSHKeyInstallFlow::Presenter presenter{
            [&](AlertText alert, std::function<void()> done) {
                shown.push_back(alert);
                ended = true;
                done();
            },
            [&](K::KeyChooser chooser, std::function<void(std::optional<std::size_t>)> done) {
                shown.push_back({chooser.message, chooser.informativeText, chooser.buttons});
                if (!choice) ended = true;
                done(choice);
            }};
        SSHKeyInstallFlow::start(std::move(session), presenter, {keyFolder, timeout});
        EXPECT_TRUE(runMainLoopUntil([&] { return ended; }));
        return shown;
    }

    test::RecordingTerminalEngine* view_ = nullptr;
    std::shared_ptr<TerminalSession> session_;
    std::unique_ptr<test::SshMaster> master_;
};

TEST_F(KeyInstallHostTest, AppendsOnceThenReportsPresent) {
    EXPECT_EQ(install(kKey).kind, K::Outcome::Kind::added);
    EXPECT_EQ(test::readFile(authorizedKeys()), kKey.line + "\n");
    struct stat folder {};
    ASSERT_EQ(::stat(authorizedKeys().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    EXPECT_EQ(install(kKey).kind, K::Outcome::Kind::alreadyPresent);
    EXPECT_EQ(test::readFile(authorizedKeys()), kKey.line + "\n");
}

TEST_F(KeyInstallHostTest, AppendsToEachStartingStateOnALineOfItsOwn) {
    struct Case {
        const char* name;
        std::string before;
        K::Outcome::Kind kind;
        std::string after;
    };
    const Case cases[] = {
        {"other keys", "ssh-rsa AAAA other\n", K::Outcome::Kind::added,
         "ssh-rsa AAAA other\n" + kKey.line + "\n"},
        {"no final line feed", "ssh-rsa AAAA other", K::Outcome::Kind::added,
         "ssh-rsa AAAA other\n" + kKey.line + "\n"},
        {"only a commented-out copy", "  # " + kKey.line + "\n", K::Outcome::Kind::added,
         "  # " + kKey.line + "\n" + kKey.line + "\n"},
        {"empty file", "", K::Outcome::Kind::added, kKey.line + "\n"},
        {"listed with other options", "from=\"10.0.0.1\" " + kKey.line + "\n",
         K::Outcome::Kind::alreadyPresent, "from=\"10.0.0.1\" " + kKey.line + "\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(authorizedKeys(), std::ios::binary | std::ios::trunc) << c.before;
        EXPECT_EQ(install(kKey).kind, c.kind) << c.name;
        EXPECT_EQ(test::readFile(authorizedKeys()), c.after) << c.name;
    }
}

TEST_F(KeyInstallHostTest, AFailedWriteReportsTheShellsComplaint) {
    fs::create_directory(authorizedKeys());
    auto outcome = install(kKey);
    EXPECT_EQ(outcome.kind, K::Outcome::Kind::failed);
    EXPECT_NE(outcome.message.find("Is a directory"), std::string::npos) << outcome.message;
}

TEST_F(KeyInstallHostTest, CommandInstallsTheChosenKeyAndThenSaysItIsThere) {
    test::TempDir keys;
    std::ofstream(keys / "id_ecdsa.pub") << "ecdsa-sha2-nistp256 AAAAE2Vj ecdsa@laptop\n";
    std::ofstream(keys / "id_ed25519.pub") << kKey.line << "\n";
    std::ofstream(keys / "work.pub") << "ssh-rsa AAAAB3Nz work@laptop\n";

    auto shown = runFlow(session_, keys.path(), 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Install your SSH key on “Test server”?");
    EXPECT_EQ(shown[1].message, "Installed work.pub on “Test server”");
    EXPECT_EQ(shown[1].informativeText,
              "The key is now in ~/.ssh/authorized_keys on the host. New connections can log in "
              "with it instead of a password.");
    EXPECT_EQ(test::readFile(authorizedKeys()), "ssh-rsa AAAAB3Nz work@laptop\n");

    shown = runFlow(session_, keys.path(), 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].message, "work.pub is already on “Test server”");
    EXPECT_EQ(shown[1].informativeText,
              "~/.ssh/authorized_keys on the host already lists this key. Nothing was changed.");

    shown = runFlow(session_, keys.path(), std::nullopt);
    EXPECT_EQ(shown.size(), 1u) << "cancelling the chooser ends the command without a trace";
}

TEST_F(KeyInstallHostTest, RefusesWithoutRunningAnythingWhenItCannotInstall) {
    test::TempDir keys;
    std::ofstream(keys / "id_ed25519.pub") << kKey.line << "\n";
    test::TempDir empty;

    auto local = TerminalSession::create(nullptr, test::RecordingTerminalEngine::factory(&view_),
                                         [](std::string, auto) { return Task(); });
    auto shown = runFlow(local, keys.path(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "SSH keys are installed on SSH hosts");
    EXPECT_EQ(shown[0].informativeText,
              "Switch to the tab of the host that should accept your key, then choose Install SSH "
              "Key on Host… again.");

    shown = runFlow(session_, empty.path(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "No SSH key found in ~/.ssh");

    // A tab whose master is gone.
    auto disconnected = makeSession(test::SshdFixture::shared().port());
    shown = runFlow(disconnected, keys.path(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "“Test server” isn’t connected");
    EXPECT_EQ(shown[0].informativeText,
              "Quorvel installs the key over this tab’s SSH connection. Log in first (or restart "
              "the session), then try again.");
    EXPECT_FALSE(fs::exists(authorizedKeys()));
}

TEST_F(KeyInstallHostTest, AHostThatNeverAnswersTimesOut) {
    // Accepts connections and never speaks, as a hung host does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    // Without a usable socket folder the tab has no socket and the check is skipped.
    test::TempDir scratch;
    std::ofstream(scratch / "not-a-folder") << "";
    test::ScopedEnvironment environment;
    environment.set(ConnectionSharing::kDirectoryVariable, (scratch / "not-a-folder").string());
    auto silent = makeSession(ntohs(address.sin_port));
    ASSERT_FALSE(silent->muxSocketPath());

    test::TempDir keys;
    std::ofstream(keys / "id_ed25519.pub") << kKey.line << "\n";
    auto shown = runFlow(silent, keys.path(), 0, 1s);
    ::close(listener);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].message, "Couldn’t install the key on “Test server”");
    EXPECT_EQ(shown[1].informativeText, "The host didn’t answer in time.");
}

}  // namespace
}  // namespace quorvel
