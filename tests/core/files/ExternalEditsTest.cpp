#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/ExternalEdits.h"
#include "core/files/RemoteFileCommands.h"
#include "core/files/SaveWatcher.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "support/HostProgram.h"
#include "support/MainLoopUntil.h"
#include "support/SampleFiles.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/StalledServer.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(SaveWatcher, NoticesInPlaceAndAtomicSavesAndStops) {
    test::TempDir dir;
    const auto file = dir / "notes.txt";
    test::writeFile(file, "one");
    int changes = 0;
    auto watcher = SaveWatcher::create(file, [&] { ++changes; });
    ASSERT_TRUE(watcher);
    test::writeFile(file, "two");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return changes > 0; }));
    for (int save = 0; save < 2; ++save) {  // the monitor follows the path to the new file
        const int before = changes;
        test::writeFile(dir / ".notes.tmp", "atomic");
        fs::rename(dir / ".notes.tmp", file);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return changes > before; })) << save;
    }
    int before = changes;
    fs::permissions(file, fs::perms(0600));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return changes > before; }));
    before = changes;
    fs::remove(file);
    test::writeFile(file, "back");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return changes > before; }));
    watcher->stop();
    before = changes;
    // A second watcher hears the same save; the stopped one would have heard it by then.
    int heard = 0;
    auto second = SaveWatcher::create(file, [&] { ++heard; });
    ASSERT_TRUE(second);
    test::writeFile(file, "after stop");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heard > 0; }));
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(SaveWatcher::create(dir / "missing" / "x", [] {}));
}

// The sums of a local file are what each program a host may have gives for its contents.
TEST(RemoteFileCommands, LocalChecksumsMatchEachHostProgram) {
    test::TempDir dir;
    std::string data;
    for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7);
    test::writeFile(dir / "data", data);
    test::writeFile(dir / "empty", "");
    const auto firstWords = [](const std::string& command, int count) {
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[256] = {};
        EXPECT_TRUE(std::fgets(line, sizeof line, pipe)) << command;
        ::pclose(pipe);
        std::istringstream words(line);
        std::string word, text;
        for (int i = 0; i < count && words >> word; ++i) text += (i ? " " : "") + word;
        return text;
    };
    for (const char* name : {"data", "empty"}) {
        const auto file = "'" + (dir / name).string() + "'";
        const auto sums = RemoteFileCommands::localChecksum(dir / name);
        EXPECT_TRUE(sums.matches("cksum " + firstWords("cksum < " + file, 2))) << name;
        EXPECT_TRUE(sums.matches("md5 " + firstWords("md5sum < " + file, 1))) << name;
        EXPECT_TRUE(sums.matches("sha256 " + firstWords("sha256sum < " + file, 1))) << name;
        EXPECT_FALSE(sums.matches("md5 " + firstWords("md5sum < /etc/hostname", 1))) << name;
    }
    EXPECT_TRUE(RemoteFileCommands::localChecksum(dir / "missing").empty());
    EXPECT_EQ(RemoteFileCommands::headCommand("-x it's", 262144),
              "head -c 262144 -- '-x it'\\''s'");
}

class FakeLauncher : public EditorLauncher {
  public:
    std::optional<std::string> editor = "Test Editor";
    mutable std::vector<fs::path> opened;
    std::optional<std::string> editorFor(const std::string&) const override { return editor; }
    bool open(const fs::path& file, const std::string&) const override {
        opened.push_back(file);
        return true;
    }
};

// Answer limits that only a host that no longer answers reaches.
const ExternalEdits::AnswerLimits kPatientAnswers{std::chrono::seconds(5), test::kWaitLimit,
                                                  test::kWaitLimit};

// Edits of files on the test server, with the statuses, questions and folders recorded.
class RemoteEdit : public ::testing::Test {
  protected:
    RemoteEdit() {
        fs::remove_all(remote);
        fs::create_directories(remote);
        test::writeFile(remote / "conf it's.txt", "original");
        entry.directoryPath = remote.string();
        entry.name = "conf it's.txt";
        // The closing tests are about what is sent and what is kept, not about the program's
        // limit on that wait, which a loaded machine can outlast; nor are they about a host
        // that stops answering, which a loaded one's slow answer would pass for.
        edits.setClosingWait(test::kWaitLimit);
        edits.setAnswerLimits(kPatientAnswers);
    }
    ~RemoteEdit() override { fs::remove_all(remote); }

    ExternalEdits::Hooks hooks() {
        return {[this](const std::string& text, bool) { statuses.push_back(text); },
                [this](AlertText text, AlertCompletion done) {
                    questions.push_back(text);
                    answer = std::move(done);
                },
                [this](const std::string& folder) { changedFolders.push_back(folder); },
                [this]() -> std::optional<fs::path> {
                    const auto folder = copies / ("edit" + std::to_string(++made));
                    fs::create_directories(folder);
                    return folder;
                },
                [this]() -> std::optional<fs::path> { return kept.path(); },
                [this](const std::string& title, const std::string& body) {
                    told.push_back(title + "\n" + body);
                }};
    }
    // Closes the tab's edits and waits until they settled.
    bool close() {
        bool settled = false;
        edits.shutdown([&] { settled = true; });
        return test::runMainLoopUntil([&] { return settled; });
    }
    std::vector<std::string> keptNames() {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(kept.path()))
            names.push_back(item.path().filename());
        return names;
    }
    RemoteEndpoint endpoint() {
        return {sshd.user(), sshd.host(), sshd.port(), {"-o", "BatchMode=yes"}};
    }
    bool startEditing() {
        edits.edit(entry);
        return test::runMainLoopUntil([this] { return !launcher->opened.empty(); });
    }
    fs::path copy() { return launcher->opened.back(); }
    // Waits until the save's upload was stopped for a host that stopped answering, which the
    // user heard of first.
    void expectWaitingThenStopped(std::chrono::milliseconds cap) {
        const std::string failed = "Upload of conf it's.txt failed: the host stopped answering";
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return !statuses.empty() && statuses.back() == failed; }, cap))
            << ::testing::PrintToString(statuses);
        const std::vector<std::string> told = {
            "Uploading conf it's.txt\u2026",
            "Upload of conf it's.txt is waiting for the host to answer\u2026", failed};
        EXPECT_TRUE(std::search(statuses.begin(), statuses.end(), told.begin(), told.end()) !=
                    statuses.end())
            << ::testing::PrintToString(statuses);
    }
    bool statusStarts(const std::string& prefix) {
        return test::runMainLoopUntil(
            [&] { return !statuses.empty() && statuses.back().rfind(prefix, 0) == 0; });
    }

    test::SshdFixture& sshd = test::SshdFixture::shared();
    fs::path remote = sshd.scratch() / "edits";
    test::TempDir copies;
    test::TempDir kept;
    std::vector<std::string> told;
    FileEntry entry;
    std::vector<std::string> statuses;
    std::vector<AlertText> questions;
    AlertCompletion answer;
    std::vector<std::string> changedFolders;
    int made = 0;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    ExternalEdits edits{endpoint(), launcher, hooks()};
};

// An edit is fetched, checked and saved back whatever the host's login shell and tools: tcsh
// and fish read none of the program's commands (sh does), and the busybox host has no cksum.
// The name holds two backslashes, which fish's quoting would make one.
TEST(RemoteEditOnOtherHosts, SavesReachTheFileOnEveryHost) {
    auto& sshd = test::SshdFixture::shared();
    const auto& busybox = sshd.busyboxAccount();
    std::vector<test::SshdFixture::Account> accounts = {busybox};
    for (const char* shell : {"tcsh", "fish"}) {
        const auto account = sshd.shellAccount(shell);
        ASSERT_TRUE(account) << shell << " is not installed";
        accounts.push_back(*account);
    }
    const std::string name = "bs\\\\x.txt";
    for (const auto& account : accounts) {
        const auto here = account.homeHere / name;
        test::writeFile(here, "original");
        std::vector<std::string> statuses;
        std::vector<AlertText> questions;
        test::TempDir copies;
        int made = 0;
        auto launcher = std::make_shared<FakeLauncher>();
        ExternalEdits edits(
            RemoteEndpoint{account.user, sshd.host(), sshd.port(), {"-o", "BatchMode=yes"}},
            launcher,
            {[&](const std::string& text, bool) { statuses.push_back(text); },
             [&](AlertText text, AlertCompletion) { questions.push_back(text); },
             [](const std::string&) {},
             [&]() -> std::optional<fs::path> {
                 const auto folder = copies / std::to_string(++made);
                 fs::create_directories(folder);
                 return folder;
             },
             []() -> std::optional<fs::path> { return std::nullopt; },
             [](const std::string&, const std::string&) {}});
        edits.setAnswerLimits(kPatientAnswers);
        FileEntry entry;
        entry.directoryPath = account.home;
        entry.name = name;
        entry.kind = FileEntry::Kind::Case::regular;
        edits.edit(entry);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !launcher->opened.empty(); }) ||
                    !statuses.empty())
            << account.user;
        ASSERT_FALSE(launcher->opened.empty()) << account.user << ": " << statuses.back();
        EXPECT_EQ(test::readFile(launcher->opened.back()), "original") << account.user;
        test::writeFile(launcher->opened.back(), "mine");
        const auto failed = [&] { return statuses.back().find(" failed: ") != std::string::npos; };
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            return edits.uploadCount() == 1 || !questions.empty() || failed();
        })) << account.user;
        EXPECT_FALSE(failed()) << account.user << ": " << statuses.back();
        EXPECT_TRUE(questions.empty()) << account.user << ": " << questions.front().message;
        EXPECT_EQ(test::readFile(here), "mine") << account.user;
        bool settled = false;
        edits.shutdown([&] { settled = true; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return settled; }));
    }
}

TEST_F(RemoteEdit, ThreeQuickSavesUploadOnce) {
    ASSERT_TRUE(startEditing());
    EXPECT_EQ(test::readFile(copy()), "original");
    struct stat info {};
    ASSERT_EQ(::stat(copy().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(statuses.back(),
              "Editing conf it's.txt in Test Editor \u2014 every save uploads back");
    for (const char* text : {"first", "second", "third"}) test::writeFile(copy(), text);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return edits.uploadCount() == 1; }));
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "third");
    EXPECT_EQ(statuses.back().rfind("Uploaded conf it's.txt at ", 0), 0u) << statuses.back();
    EXPECT_EQ(changedFolders, std::vector<std::string>{remote.string()});
    // A later save's upload comes after any the three quick ones could still have caused.
    test::writeFile(copy(), "fourth");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return test::readFile(remote / "conf it's.txt") == "fourth" &&
               !edits.isUploading(entry.id());
    }));
    EXPECT_EQ(edits.uploadCount(), 2u);

    // Editing it again opens the same copy without fetching it anew.
    const auto first = copy();
    edits.edit(entry);
    EXPECT_EQ(launcher->opened.size(), 2u);
    EXPECT_EQ(copy(), first);
}

// A save during an upload waits for it and is sent after it, with no false alarm about the
// host's copy.
TEST_F(RemoteEdit, SavesDuringAnUploadFollowIt) {
    ASSERT_TRUE(startEditing());
    // Each save after the first comes while the upload of the one before runs.
    for (int save = 1; save <= 4; ++save) {
        test::writeFile(copy(), "version " + std::to_string(save));
        if (save == 4) break;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return edits.isUploading(entry.id()); })) << save;
    }
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return test::readFile(remote / "conf it's.txt") == "version 4" &&
               !edits.isUploading(entry.id());
    }));
    EXPECT_TRUE(questions.empty());
    // A later save is sent without a question too: none was on its way from the ones before.
    test::writeFile(copy(), "version 5");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return test::readFile(remote / "conf it's.txt") == "version 5" &&
               !edits.isUploading(entry.id());
    }));
    EXPECT_TRUE(questions.empty());
    // No snapshot of an upload is left beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(copy().parent_path()), {}), 1);
}

TEST_F(RemoteEdit, AChangeOnTheHostIsNotOverwrittenUnasked) {
    ASSERT_TRUE(startEditing());
    test::writeFile(remote / "conf it's.txt", "changed on the host");
    test::writeFile(copy(), "mine");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !questions.empty(); }));
    EXPECT_EQ(questions[0].message, "\u201Cconf it's.txt\u201D changed on the host");
    // Return and Escape both answer Cancel, the last button.
    EXPECT_TRUE(questions[0].returnCancels);
    EXPECT_EQ(questions[0].buttons.back(), "Cancel");
    answer(1);
    EXPECT_EQ(statuses.back(), "Upload of conf it's.txt skipped: it changed on the host");
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "changed on the host");

    test::writeFile(copy(), "mine again");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return questions.size() == 2; }));
    answer(0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return edits.uploadCount() == 1; }));
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "mine again");
}

TEST_F(RemoteEdit, AFailedUploadIsTriedAgainAtTheNextSave) {
    ASSERT_TRUE(startEditing());
    fs::rename(remote, remote.string() + "-away");
    test::writeFile(copy(), "lost");
    ASSERT_TRUE(statusStarts("Upload of conf it's.txt failed: "));
    fs::rename(remote.string() + "-away", remote);
    test::writeFile(copy(), "kept");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return edits.uploadCount() == 1; }));
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "kept");
}

TEST_F(RemoteEdit, OnlyRegularFilesAreFetchedAndNothingWithoutAnEditor) {
    ASSERT_EQ(::mkfifo((remote / "pipe").c_str(), 0644), 0);
    entry.name = "pipe";
    edits.edit(entry);
    ASSERT_TRUE(statusStarts("Edit failed: "));
    EXPECT_EQ(statuses.back(), "Edit failed: pipe is not a regular file");
    EXPECT_FALSE(fs::exists(copies.path() / "edit1"));  // nothing left behind

    launcher->editor.reset();
    entry.name = "conf it's.txt";
    edits.edit(entry);
    EXPECT_EQ(statuses.back(), "No editor is installed for this file type");
    EXPECT_EQ(made, 1);
}

// A save still inside its pause when the tab closes reaches the host before the tab's
// connection may end; then nothing is left behind.
TEST_F(RemoteEdit, ClosingSendsAPendingSaveFirst) {
    ASSERT_TRUE(startEditing());
    const auto folder = copy().parent_path();
    test::writeFile(copy(), "unsent");
    ASSERT_TRUE(close());
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "unsent");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(keptNames().empty());
    EXPECT_TRUE(told.empty());
}

TEST_F(RemoteEdit, ClosingWithEverySaveSentRemovesTheCopyAtOnce) {
    ASSERT_TRUE(startEditing());
    const auto folder = copy().parent_path();
    bool settled = false;
    edits.shutdown([&] { settled = true; });
    EXPECT_TRUE(settled);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(keptNames().empty());
}

// No private copy outlives its tab: not one still on its way when the tab closes, nor one
// whose last save was kept in the cache folder when the edits go before that save is sent.
TEST_F(RemoteEdit, ClosingLeavesNoPrivateFolderBehind) {
    edits.edit(entry);
    ASSERT_TRUE(fs::exists(copies / "edit1"));
    edits.shutdown();
    EXPECT_FALSE(fs::exists(copies / "edit1"));

    auto other = std::make_unique<ExternalEdits>(endpoint(), launcher, hooks());
    other->edit(entry);
    ASSERT_TRUE(test::runMainLoopUntil([this] { return !launcher->opened.empty(); }));
    const auto folder = copy().parent_path();
    test::writeFile(copy(), "my work");
    other->shutdown();
    other.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(keptNames(), (std::vector<std::string>{"conf it's (127.0.0.1).txt"}));
    EXPECT_EQ(told.size(), 1u);
}

// A save the host did not get is never deleted: it stays in the cache folder, named after the
// file and the host beside earlier ones, and the user is told where.
TEST_F(RemoteEdit, ASaveTheClosedTabCouldNotSendIsKeptAndReported) {
    test::writeFile(kept / "conf it's (127.0.0.1).txt", "kept from an earlier tab");
    ASSERT_TRUE(startEditing());
    fs::rename(remote, remote.string() + "-away");
    test::writeFile(copy(), "my work");
    ASSERT_TRUE(close());
    fs::rename(remote.string() + "-away", remote);
    const auto keptCopy = kept / "conf it's (127.0.0.1) (1).txt";
    EXPECT_EQ(test::readFile(keptCopy), "my work");
    EXPECT_EQ(test::readFile(kept / "conf it's (127.0.0.1).txt"), "kept from an earlier tab");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Changes to \u201Cconf it's.txt\u201D were not uploaded\n", 0), 0u)
        << told[0];
    EXPECT_NE(told[0].find(keptCopy.string()), std::string::npos) << told[0];
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "original");
}

TEST_F(RemoteEdit, AClosedTabNeverOverwritesAChangeOnTheHost) {
    ASSERT_TRUE(startEditing());
    test::writeFile(remote / "conf it's.txt", "changed on the host");
    test::writeFile(copy(), "mine");
    ASSERT_TRUE(close());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "changed on the host");
    EXPECT_EQ(test::readFile(kept / "conf it's (127.0.0.1).txt"), "mine");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("changed on the host"), std::string::npos) << told[0];
}

// Edits over a tab's shared connection, as in the program: the owner lets go of them when
// the tab closes and ends the connection once they settled.
class ClosingEdit : public RemoteEdit {
  protected:
    void SetUp() override {
        std::ostringstream id;
        id << std::hex << (std::random_device()() | 0x10000000u);
        const auto path = ConnectionSharing::muxSocketPath(id.str());
        ASSERT_TRUE(path);
        socket = *path;
        auto arguments = ConnectionSharing::sshMasterOptions(socket);
        const auto target = SSHArguments::forHost(sshd.user(), sshd.host(), sshd.port());
        arguments.insert(arguments.end(), target.begin(), target.end());
        master = std::make_unique<test::SshMaster>(arguments);
        ASSERT_TRUE(master->waitForSocket(socket, kCap)) << master->output();
        shared = std::make_shared<ExternalEdits>(
            RemoteEndpoint{sshd.user(), sshd.host(), sshd.port(),
                           ConnectionSharing::sshHelperOptions(socket)},
            launcher, hooks());
        // Under load the big upload can outlast the program's own limit; these tests are
        // about waiting for it and about a cut connection, not about that limit.
        shared->setClosingWait(std::chrono::minutes(5));
        shared->setAnswerLimits(kPatientAnswers);
        shared->edit(entry);
        ASSERT_TRUE(test::runMainLoopUntil([this] { return !launcher->opened.empty(); }));
    }

    // Saves a copy big enough that its upload is still on its way when the tab closes, and
    // waits until the host is receiving it.
    void saveAndWaitForTheTransfer() {
        test::writeFile(copy(), changed);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                std::error_code error;
                for (const auto& item : fs::recursive_directory_iterator(remote, error))
                    if (item.path().string().find("/.quorvel-upload-") != std::string::npos &&
                        item.is_regular_file(error) && fs::file_size(item.path(), error) > 0 &&
                        !error)
                        return true;
                return false;
            },
            kCap));
    }

    // Closes as the tab does: the owner's handle goes at once, and the connection ends when
    // the edits settled. Answers whether they settled.
    bool closeTab() {
        ExternalEdits::close(std::move(shared), [this] {
            connectionUpWhenSettled = master && master->isRunning();
            settled = true;
        });
        return test::runMainLoopUntil([&] { return settled; }, kCap);
    }

    // The host holds the old file or the new one whole, and the user is told exactly when
    // the new one did not arrive, with where it is kept.
    void expectTheOutcomeIsWholeAndTold() {
        const auto onHost = test::readFile(remote / "conf it's.txt");
        const auto keptNow = keptNames();
        if (onHost == changed) {
            EXPECT_TRUE(told.empty()) << told.front();
            EXPECT_TRUE(keptNow.empty());
            return;
        }
        ASSERT_EQ(onHost.size(), std::string("original").size()) << "a mix on the host";
        EXPECT_EQ(onHost, "original");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("Changes to \u201Cconf it's.txt\u201D were not uploaded\n", 0), 0u)
            << told[0];
        ASSERT_EQ(keptNow.size(), 1u);
        EXPECT_NE(told[0].find((kept / keptNow[0]).string()), std::string::npos) << told[0];
        EXPECT_TRUE(test::readFile(kept / keptNow[0]) == changed) << "the unsent edit is kept";
    }

    // A cap for a failing run, not a wait: a loaded machine moves 96 MB over ssh slowly.
    static constexpr std::chrono::seconds kCap{2 * test::kWaitLimit};
    const std::string changed = std::string(96 << 20, 'n');
    std::string socket;
    std::unique_ptr<test::SshMaster> master;
    std::shared_ptr<ExternalEdits> shared;
    bool settled = false;
    bool connectionUpWhenSettled = false;
};

// The old fault: the owner's going ended the upload, said "not uploaded" at once, and the
// connection was ended under the transfer.
TEST_F(ClosingEdit, ClosingWaitsForTheRunningUploadAndSaysNothingWhenItArrives) {
    saveAndWaitForTheTransfer();
    ASSERT_TRUE(closeTab());
    EXPECT_TRUE(connectionUpWhenSettled) << "the connection lasts until the upload ended";
    EXPECT_TRUE(test::readFile(remote / "conf it's.txt") == changed);
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_TRUE(keptNames().empty());
    for (const auto& item : fs::directory_iterator(remote))
        EXPECT_EQ(item.path().filename(), "conf it's.txt");
    EXPECT_FALSE(fs::exists(copies / "edit1")) << "the private copy goes";
}

TEST_F(ClosingEdit, AConnectionCutDuringTheClosingUploadLeavesTheFileWholeAndSaysSo) {
    saveAndWaitForTheTransfer();
    ExternalEdits::close(std::move(shared), [this] { settled = true; });
    master.reset();  // hangs up: the connection is cut mid-transfer
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled; }, kCap));
    expectTheOutcomeIsWholeAndTold();
}

using test::StalledServer;

// The old fault: over a stalled connection the status kept saying that every save uploads
// back while the save went nowhere, for as long as the connection hung.
TEST_F(ClosingEdit, AnUploadTheHostLeavesUnansweredSaysSoAndEndsWithAMessage) {
    shared->setAnswerLimits(
        {std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::seconds(3)});
    const auto last = [&] { return statuses.empty() ? std::string() : statuses.back(); };
    {
        StalledServer stall(sshd.serverPid());
        ASSERT_TRUE(stall.stalled());
        test::writeFile(copy(), "saved while the connection hangs");
        expectWaitingThenStopped(kCap);
        EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "original");
    }
    // The connection is back: the next save goes, and what the stopped one staged is gone.
    // The short limits stay with the stall: a loaded machine's host answers late, not never.
    shared->setAnswerLimits(kPatientAnswers);
    test::writeFile(copy(), "saved once it answers");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shared->uploadCount() == 1; }, kCap)) << last();
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "saved once it answers");
    for (const auto& item : fs::directory_iterator(remote))
        EXPECT_EQ(item.path().filename(), "conf it's.txt");
}

// The old fault: with the hidden folder's mkdir hanging on the host, the status said nothing
// of the wait (its answer check passed) and the upload failed at 30 s, not the minute the
// user is told of. A step on the host answers by ending: the user hears that it waits, it
// ends with the message at the edit's own limit, and nothing of it goes on running there.
TEST_F(RemoteEdit, AStepThatHangsOnTheHostSaysItWaitsAndEndsWithAMessage) {
    ASSERT_TRUE(startEditing());
    const auto hung = sshd.scratch() / "mkdir-hung";
    fs::remove(hung);
    test::HostProgram mkdir(sshd, "mkdir",
                            test::HostProgram::hangingBody("mkdir", "*.quorvel-upload-*/*",
                                                           "*.quorvel-upload-*", hung));
    edits.setAnswerLimits(
        {std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::seconds(3)});
    test::writeFile(copy(), "saved while mkdir hangs");
    expectWaitingThenStopped(test::kWaitLimit);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return test::HostProgram::ended(hung); }))
        << "the hanging mkdir still runs on the host";
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "original");
}

// The old fault: a connection cut just after the save's final rename said "ssh exited with
// status 255" though the host had the save, and the next save then asked whether to replace
// a change "on the host" that was the edit's own. Cut there, the upload says it can't tell,
// learns from the host over a connection of its own that the save arrived, and the next save
// goes without a question.
TEST_F(ClosingEdit, ACutAfterTheFinalRenameIsNeitherAFailureNorLaterAConflict) {
    const auto paused = sshd.scratch() / "mv-paused";
    fs::remove(paused);
    {
        test::HostProgram mv(sshd, "mv",
                             test::HostProgram::pausingBody("mv", "*/conf\\ it\\'s.txt", paused));
        test::writeFile(copy(), "cut save");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return fs::exists(paused); }, kCap));
        master.reset();  // the tab's connection goes
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return statuses.back().starts_with("Uploaded conf it's.txt at "); }, kCap))
            << ::testing::PrintToString(statuses);
    }
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "cut save");
    const auto undecided = std::find_if(statuses.begin(), statuses.end(), [](const auto& text) {
        return text.starts_with("Upload of conf it's.txt not confirmed: ");
    });
    ASSERT_NE(undecided, statuses.end()) << ::testing::PrintToString(statuses);
    for (const auto& text : statuses) EXPECT_EQ(text.find("status 255"), std::string::npos) << text;

    test::writeFile(copy(), "next save");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shared->uploadCount() == 2; }, kCap))
        << ::testing::PrintToString(statuses);
    EXPECT_TRUE(questions.empty()) << "its own save taken for a change on the host";
    EXPECT_EQ(test::readFile(remote / "conf it's.txt"), "next save");
}

TEST(LocalEdit, OpensTheFileItself) {
    test::TempDir dir;
    test::writeFile(dir / "local.txt", "x");
    auto launcher = std::make_shared<FakeLauncher>();
    int folders = 0;
    ExternalEdits edits(std::nullopt, launcher,
                        {[](const std::string&, bool) {},
                         {},
                         {},
                         [&]() -> std::optional<fs::path> {
                             ++folders;
                             return std::nullopt;
                         },
                         {},
                         {}});
    FileEntry entry;
    entry.directoryPath = dir.path().string();
    entry.name = "local.txt";
    edits.edit(entry);
    EXPECT_EQ(launcher->opened, std::vector<fs::path>{dir / "local.txt"});
    EXPECT_EQ(folders, 0);
}

}  // namespace
}  // namespace quorvel
