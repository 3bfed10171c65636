/*
 * Exercises file drops on a terminal tab from end to end. A local tab types shell-quoted paths. An
 * SSH tab uploads the files to a test sshd: into the folder the session reports, or the folder
 * read from its title, or, when neither is known, the home folder after asking. DropTab builds a
 * session over a recording terminal engine with manual timers. It logs every upload status, alert
 * and focus request through the session's signals and gives the session to a Tab, which decides
 * what a drop does. Tests run the main loop until an upload settles, then fire the manual
 * clear-delay timer to clear the status.
 */
#include <glib.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/files/TerminalFileDrop.h"
#include "core/files/UploadsInFlight.h"
#include "core/ssh/ShellQuoting.h"
#include "core/store/SSHHost.h"
#include "core/tab/Tab.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "platform/ProcessRunner.h"
#include "support/MainLoopUntil.h"
#include "support/ManualTimers.h"
#include "support/RecordingTerminalEngine.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

using test::runMainLoopUntil;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RecordingTerminalEngine;
using Status = std::optional<std::string>;

// ManualTimers keys pending timers by duration, so tests find and fire the status clear timer by
// this same value.
constexpr std::chrono::milliseconds kClearDelay =
    std::chrono::seconds(TerminalFileDrop::kStatusClearDelaySeconds);

std::string fileURI(const fs::path& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

// Removes a path of the test server's home folder however the test ends.
struct RemovedAtEnd {
    fs::path path;
    // remove_all also returns quietly for a path that never appeared, so cleanup holds in tests
    // that expect nothing to arrive.
    ~RemovedAtEnd() { fs::remove_all(path); }
};

// A name resolver that never calls back, so the session's host lookup stays pending throughout
// these tests and never changes the title.
TerminalSession::NameResolver noLookup() {
    return [](std::string, std::function<void(HostResolver::Resolution)>) { return Task(); };
}

// Harness for one tab: the session, the view its factory built, and logs of everything the session
// signals.
struct DropTab {
    // Filled in by RecordingTerminalEngine::factory when TerminalSession::create builds the view,
    // so it is usable right after the constructor's first line.
    RecordingTerminalEngine* view = nullptr;
    test::ManualTimers timers;
    std::shared_ptr<TerminalSession> session;
    // One entry per upload status signal; nullopt marks the status being cleared.
    std::vector<Status> statuses;
    std::vector<AlertText> alerts;
    // Completion callbacks, at the same index as their alerts; tests call them to answer an alert.
    std::vector<AlertCompletion> answers;
    int focusRequests = 0;
    std::unique_ptr<Tab> owner;  // what decides what a drop does

    explicit DropTab(std::shared_ptr<SSHHost> host) {
        session = TerminalSession::create(std::move(host), RecordingTerminalEngine::factory(&view),
                                          noLookup());
        // Timers go through ManualTimers, so the status clear delay passes only when a test fires
        // it.
        session->setTimerStarter(timers.starter());
        // The session may outlive this handle (an upload holds it), so the slot keeps its own
        // pointer.
        auto* model = session.get();
        model->signal_upload_status_changed().connect(
            [this, model] { statuses.push_back(model->uploadStatus()); });
        session->signal_alert_requested().connect([this](AlertText alert, AlertCompletion done) {
            alerts.push_back(std::move(alert));
            answers.push_back(std::move(done));
        });
        session->signal_focus_requested().connect([this] { ++focusRequests; });
        // The Tab shares the session; resetting owner is how the tests close the tab.
        owner = std::make_unique<Tab>(session);
    }
    // What the terminal view calls for a drop.
    void drop(const std::vector<std::string>& paths) { view->fileDropHandler(paths); }
    // True once a status exists and no longer begins with "Uploading ", that is, once it reports
    // success or failure.
    bool settled() const {
        return session->uploadStatus() && !session->uploadStatus()->starts_with("Uploading ");
    }
};

// The shared sshd fixture as a saved host named "Test Server", the label every status text below
// shows.
std::shared_ptr<SSHHost> testServer() {
    auto& sshd = test::SshdFixture::shared();
    return std::make_shared<SSHHost>("Test Server", sshd.host(), sshd.user(), sshd.port(), "",
                                     nullptr);
}

// A space forces single quotes, a plain path goes bare, each path is followed by a space, and no
// newline is typed, so nothing runs.
TEST(TerminalFileDrop, LocalTabTypesQuotedPathsAndNoReturn) {
    DropTab tab(nullptr);
    tab.drop({"/tmp/a b.txt", "/tmp/c.txt"});
    EXPECT_EQ(tab.view->typed, "'/tmp/a b.txt' /tmp/c.txt ");
    tab.view->typed.clear();
    // Called directly to choose the shell; under bash a quote is closed, escaped and reopened, and
    // a newline becomes $'\n'.
    TerminalFileDrop::typeDroppedPaths(*tab.session, {"/tmp/it's", "/tmp/line\nbreak"},
                                       "/bin/bash");
    EXPECT_EQ(tab.view->typed, "'/tmp/it'\\''s' /tmp/line$'\\n'break ");
    // One focus request per typing: the drop and the direct call.
    EXPECT_EQ(tab.focusRequests, 2);
    EXPECT_TRUE(tab.statuses.empty());
    EXPECT_TRUE(tab.alerts.empty());
}

// dash has no $'…': a name with a control character would come out as another path there.
TEST(TerminalFileDrop, ShellWithoutEscapesGetsNoNameWithAControlCharacter) {
    DropTab tab(nullptr);
    // One bad name refuses the whole drop, so even the plain path is not typed.
    TerminalFileDrop::typeDroppedPaths(*tab.session, {"/tmp/plain", "/tmp/line\nbreak"},
                                       "/usr/bin/dash");
    EXPECT_EQ(tab.view->typed, "");
    ASSERT_EQ(tab.alerts.size(), 1u);
    EXPECT_EQ(tab.alerts[0].message, "Can’t Type This File Name");
    EXPECT_EQ(tab.alerts[0].informativeText,
              "“line$'\\n'break” holds a control character, which dash can’t be given in a typed "
              "name. Nothing was typed.");
    EXPECT_EQ(tab.alerts[0].buttons, std::vector<std::string>{"OK"});

    // /bin/sh still gets names without control characters, with the same single-quote escaping as
    // bash.
    TerminalFileDrop::typeDroppedPaths(*tab.session, {"/tmp/it's", "/tmp/a b"}, "/bin/sh");
    EXPECT_EQ(tab.view->typed, "'/tmp/it'\\''s' '/tmp/a b' ");
}

// Each test gets a local temp folder and a folder in the sshd's scratch area whose name holds
// quotes and a command substitution; the tests check that no file named pwned ever appears.
class SSHDrop : public ::testing::Test {
  protected:
    void SetUp() override {
        // The local temp folder's unique name is appended, so each fixture's remote folder is
        // distinct.
        remote_ = test::SshdFixture::shared().scratch() /
                  ("drop 'q' $(touch pwned) " + local_.path().filename().string());
        fs::create_directories(remote_);
    }
    void TearDown() override { fs::remove_all(remote_); }
    // Writes a local file in the temp folder and returns its path, ready to drop.
    std::string localFile(const std::string& name, const std::string& text) {
        std::ofstream(local_ / name, std::ios::binary) << text;
        return (local_ / name).string();
    }
    test::TempDir local_;
    fs::path remote_;
    DropTab tab{testServer()};
};

TEST_F(SSHDrop, UploadsIntoTheReportedDirectoryAndClearsTheStatus) {
    // Reporting the folder first makes the upload target it.
    tab.view->emitDirectory(fileURI(remote_));
    const auto name = "it's a $(touch pwned).txt";
    tab.drop({localFile(name, "one")});

    const auto label = "Test Server:" + remote_.string();
    // The drop emits the "Uploading" status at once, before any main-loop turn.
    ASSERT_EQ(tab.statuses.size(), 1u);
    EXPECT_EQ(tab.statuses[0], "Uploading " + std::string(name) + " to " + label + "…");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    EXPECT_EQ(tab.session->uploadStatus(), "Uploaded " + std::string(name) + " to " + label);
    EXPECT_EQ(test::readFile(remote_ / name), "one");
    EXPECT_FALSE(fs::exists(remote_ / "pwned"));
    EXPECT_TRUE(tab.alerts.empty());

    // Success arms exactly one clear timer, and by now the second status entry is the "Uploaded"
    // text.
    ASSERT_EQ(tab.timers.pending(kClearDelay), 1);
    EXPECT_EQ(tab.statuses.size(), 2u);
    // Firing it clears the status to nullopt, which is the third change.
    tab.timers.fire(kClearDelay);
    EXPECT_EQ(tab.session->uploadStatus(), std::nullopt);
    EXPECT_EQ(tab.statuses.size(), 3u);
}

// The directory report as the installed snippet prints it in a bash on the host, in a
// folder whose name holds a percent escape of another name and URI delimiters.
TEST_F(SSHDrop, TheShellIntegrationsOwnReportTargetsTheShellsFolder) {
    // The name must reach the tab with %41 kept literally; 100Adone is the folder a second
    // decoding of the name would reach, so it must stay empty.
    const auto folder = remote_ / "100%41done#2?";
    fs::create_directory(folder);
    fs::create_directory(remote_ / "100Adone");
    const auto snippet = local_ / "snippet";
    std::ofstream(snippet) << ShellIntegration::snippet();
    // Sources the snippet in bash on the host, enters the folder and prints the report; both paths
    // are passed as $0 and $1, quoted by ShellQuoting, so neither is parsed as part of the
    // command.
    const auto report = ProcessRunner::run(
        "/usr/bin/ssh",
        {"-o", "BatchMode=yes", test::SshdFixture::shared().hostAlias(),
         "bash -c '. \"$0\"; cd \"$1\" && _quorvel_cwd' " + ShellQuoting::quoted(snippet.string()) +
             " " + ShellQuoting::quoted(folder.string())},
        CancellationToken());
    ASSERT_EQ(report.status, 0) << report.standardError;
    const std::string& osc = report.standardOutput;
    // The output must be a single OSC 7 sequence, ESC ] 7 ; then the URI, closed by BEL; the
    // substr below strips those 4 leading bytes and the 1 trailing byte.
    ASSERT_TRUE(osc.starts_with("\x1b]7;") && osc.ends_with("\x07")) << osc;

    // The report names the host as it calls itself, which the tab asks it before following.
    tab.view->emitDirectory(osc.substr(4, osc.size() - 5));
    // The report is taken only after the host has named itself, which happens asynchronously, so
    // the loop runs until a directory is set.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.session->reportedCwd().has_value(); }));
    EXPECT_EQ(tab.session->reportedCwd(), folder.string());
    tab.drop({localFile("dropped.txt", "here")});
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    EXPECT_EQ(test::readFile(folder / "dropped.txt"), "here") << *tab.session->uploadStatus();
    // Neither the double-decoded sibling nor the parent folder gets the file.
    EXPECT_FALSE(fs::exists(remote_ / "100Adone" / "dropped.txt"));
    EXPECT_FALSE(fs::exists(remote_ / "dropped.txt"));
}

// With no directory report, the folder after "user@host: " in the title is used, trailing
// whitespace trimmed.
TEST_F(SSHDrop, TitleDirectoryIsUsedWithoutAReport) {
    tab.view->emitTitle("me@host: " + remote_.string() + " \t");
    tab.drop({localFile("a.txt", "a"), localFile("b c.txt", "b")});
    // Two files are counted as "2 items" in the status.
    EXPECT_EQ(tab.session->uploadStatus(),
              "Uploading 2 items to Test Server:" + remote_.string() + "…");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    EXPECT_EQ(test::readFile(remote_ / "a.txt"), "a");
    EXPECT_EQ(test::readFile(remote_ / "b c.txt"), "b");
}

TEST_F(SSHDrop, FailureIsShownThenCleared) {
    // A reported folder that does not exist on the host makes the upload fail.
    tab.view->emitDirectory(fileURI(remote_ / "missing"));
    tab.drop({localFile("a.txt", "a")});
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    const auto status = *tab.session->uploadStatus();
    EXPECT_TRUE(status.starts_with("Upload failed: ")) << status;
    // The failure text names the missing folder.
    EXPECT_NE(status.find("missing"), std::string::npos) << status;
    // A failure arms the same clear timer as a success; fire returns whether one was pending.
    ASSERT_TRUE(tab.timers.fire(kClearDelay));
    EXPECT_EQ(tab.session->uploadStatus(), std::nullopt);
}

// Each finished upload arms its own clear timer; the older one firing must clear only its own
// text, not the newer upload's.
TEST_F(SSHDrop, NewerUploadKeepsItsTextWhenTheOlderOneClears) {
    tab.view->emitDirectory(fileURI(remote_));
    tab.drop({localFile("first.txt", "1")});
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    ASSERT_EQ(tab.timers.pending(kClearDelay), 1);
    tab.drop({localFile("second.txt", "2")});
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    const auto secondText = *tab.session->uploadStatus();
    EXPECT_TRUE(secondText.starts_with("Uploaded second.txt")) << secondText;
    ASSERT_EQ(tab.timers.pending(kClearDelay), 2);

    tab.timers.fire(kClearDelay);  // the first upload's
    EXPECT_EQ(tab.session->uploadStatus(), secondText);
    tab.timers.fire(kClearDelay);
    EXPECT_EQ(tab.session->uploadStatus(), std::nullopt);
}

// The old fault: the copy went on writing under the file's own name after the tab closed,
// and the cut left part of it there without a word. Now closing the tab stops it and removes
// what arrived; only then may the tab's connection end.
TEST_F(SSHDrop, ClosingTheTabStopsTheUploadAndKeepsNothingOfIt) {
    // The removal's own limit is for a host that no longer answers, not a loaded machine.
    tab.owner->dropUploads().setRemovalLimit(test::kWaitLimit);
    tab.view->emitDirectory(fileURI(remote_));
    // An empty file grown with resize_file to 512LL << 20 bytes, that is 512 MiB, large enough
    // that the upload is still running when the tab closes.
    const auto big = local_ / "big";
    { std::ofstream out(big, std::ios::binary); }
    fs::resize_file(big, 512LL << 20);
    tab.drop({big.string()});
    // Bytes arriving anywhere in the folder: under a hidden name, or the old way.
    const auto arriving = [&] {
        std::error_code error;
        for (const auto& item : fs::recursive_directory_iterator(remote_, error))
            if (item.is_regular_file(error) && fs::file_size(item.path(), error) > 0 && !error)
                return true;
        return false;
    };
    // Waits until bytes have reached the remote folder, so the close interrupts a copy in
    // progress.
    ASSERT_TRUE(runMainLoopUntil(arriving));
    // Both references are dropped, the Tab's and the harness's, so at most the upload could still
    // hold the session.
    std::weak_ptr<TerminalSession> weak = tab.session;
    tab.owner.reset();  // closing the tab closes its session
    tab.session.reset();
    // Everything that arrived must be removed; the loop reports any leftover path as a failure.
    EXPECT_TRUE(runMainLoopUntil([&] { return fs::is_empty(remote_); }));
    for (const auto& item : fs::directory_iterator(remote_)) ADD_FAILURE() << item.path();
    // Last, the upload must release the session as well.
    EXPECT_TRUE(runMainLoopUntil([&] { return weak.expired(); })) << "the session was kept";
}

// With no known directory and a laid-out window, each drop asks first: three drops give three
// alerts, answered one by one below.
TEST_F(SSHDrop, UnknownDirectoryAsksAndFollowsTheAnswer) {
    tab.session->viewLayoutChanged(true, 800);
    const auto home = test::SshdFixture::shared().home();
    const auto prefix = "quorvel-drop-" + local_.path().filename().string();
    std::vector<std::string> files;
    std::vector<RemovedAtEnd> cleanup;
    // Names with a space and with quotes; they land in the home folder, and RemovedAtEnd deletes
    // them there afterwards.
    for (const auto* suffix : {"-a", "-b c", "-'d'"}) {
        files.push_back(localFile(prefix + suffix, suffix));
        cleanup.push_back({home / (prefix + suffix)});
    }

    for (int round = 0; round < 3; ++round) tab.drop(files);
    ASSERT_EQ(tab.alerts.size(), 3u);
    EXPECT_EQ(tab.alerts[0],
              (AlertText{
                  "Remote directory unknown — upload to home folder?",
                  "This session doesn't report its working directory, so Quorvel can only upload "
                  "to the home folder on “Test Server”. Install the shell integration once on this "
                  "host and uploads will follow the session's current directory (then run “exec "
                  "$SHELL” to activate it).",
                  {"Upload to Home Folder", "Install Shell Integration…", "Cancel"}}));
    EXPECT_TRUE(tab.statuses.empty());

    // Cancel uploads nothing and sets no status.
    tab.answers[0](TerminalFileDrop::cancel);
    // The test server's login shell is sh, which the integration does not work in: the host
    // is asked, and the tab says so instead of typing the installer.
    tab.answers[1](TerminalFileDrop::installShellIntegration);
    // The check of the host's shell completes asynchronously, so the fourth alert arrives on a
    // later loop turn.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.alerts.size() == 4; }));
    EXPECT_EQ(tab.alerts[3].message, "The shell integration doesn’t work in /bin/sh");
    EXPECT_EQ(tab.view->pasted, "");
    EXPECT_EQ(tab.view->typed, "");
    EXPECT_TRUE(tab.statuses.empty());

    // Only the third answer uploads, and it sends all three files of its drop to ~.
    tab.answers[2](TerminalFileDrop::uploadToHomeFolder);
    EXPECT_EQ(tab.session->uploadStatus(), "Uploading 3 items to Test Server:~…");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    EXPECT_EQ(tab.session->uploadStatus(), "Uploaded 3 items to Test Server:~");
    for (const auto& removed : cleanup) EXPECT_TRUE(fs::exists(removed.path)) << removed.path;
}

// The view is never laid out here, so no alert is raised and the upload goes straight to the home
// folder.
TEST_F(SSHDrop, UnknownDirectoryOutsideAWindowUploadsHomeWithoutAsking) {
    const auto home = test::SshdFixture::shared().home();
    const auto name = "quorvel-drop-" + local_.path().filename().string();
    RemovedAtEnd uploaded{home / name};
    tab.drop({localFile(name, "x")});
    EXPECT_TRUE(tab.alerts.empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.settled(); }));
    EXPECT_EQ(tab.session->uploadStatus(), "Uploaded " + name + " to Test Server:~");
    EXPECT_EQ(test::readFile(uploaded.path), "x");
}

// An alert's completion may run after its tab closed; neither answer may revive the session or
// start an upload.
TEST_F(SSHDrop, AnswerAfterTheTabIsGoneDoesNothing) {
    const auto home = test::SshdFixture::shared().home();
    const auto name = "quorvel-late-" + local_.path().filename().string();
    RemovedAtEnd notUploaded{home / name};
    tab.session->viewLayoutChanged(true, 800);
    tab.drop({localFile(name, "a")});
    ASSERT_EQ(tab.answers.size(), 1u);
    // Copied out and the harness list cleared, so the copy called below is the only one left.
    auto answer = tab.answers[0];
    tab.answers.clear();
    tab.owner.reset();  // closing the tab closes its session
    std::weak_ptr<TerminalSession> weak = tab.session;
    tab.session.reset();
    // With owner and session reset, nothing holds the session, not even the pending alert.
    ASSERT_TRUE(weak.expired());
    answer(TerminalFileDrop::uploadToHomeFolder);
    answer(TerminalFileDrop::installShellIntegration);
    EXPECT_TRUE(weak.expired()) << "an answer brought the session back";
    EXPECT_TRUE(tab.statuses.empty());

    // An upload started by the late answer would be on its way now; one started after it
    // into the same folder arriving first would be very unlikely.
    DropTab later(testServer());
    // A second tab's completed upload to the same home folder marks a point by which a late upload
    // would already have arrived.
    const auto marker = "quorvel-after-" + local_.path().filename().string();
    RemovedAtEnd uploaded{home / marker};
    later.drop({localFile(marker, "b")});
    ASSERT_TRUE(runMainLoopUntil([&] { return later.settled(); }));
    ASSERT_EQ(later.session->uploadStatus(), "Uploaded " + marker + " to Test Server:~");
    // The late answer's file never arrived.
    EXPECT_FALSE(fs::exists(notUploaded.path));
}

}  // namespace
}  // namespace quorvel
