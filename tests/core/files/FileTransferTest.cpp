/*
 * Tests how scp uploads are built and run. This covers the argument list made from sources, user,
 * host, port and remote folder, the checks that refuse a host or user scp would split differently,
 * the pinning of the SFTP flag, and the wording of failures. The FileTransferUpload fixture then
 * copies real files through StagedUpload into the shared test SSH server, using names a shell
 * would expand, and checks where they land. Each fixture test starts with a fresh uploads folder,
 * which is removed again afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/CancellationToken.h"
#include "core/files/FileTransfer.h"
#include "core/files/StagedUpload.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

void writeFile(const fs::path& path, const std::string& text) {
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FileTransferArguments, OrderOfOptionsOperandsAndTarget) {
    test::TempDir dir;
    fs::create_directory(dir / "pics");
    writeFile(dir / "a.txt", "a");
    const auto a = (dir / "a.txt").string();
    const auto pics = (dir / "pics").string();
    const Arguments batch = {"-o", "BatchMode=yes"};

    // Options come first: -q, the extra options, one -r when any source is a folder, and -P only
    // for a port other than 22. Then -- ends the options so no source can be read as one, and the
    // target is user@host:folder/ with a slash added.
    EXPECT_EQ(FileTransfer::uploadArguments({a, pics}, "me", "db1", 2222, "/srv/data", batch),
              (Arguments{"-q", "-o", "BatchMode=yes", "-r", "-P", "2222", "--", a, pics,
                         "me@db1:/srv/data/"}));
    // With no user, the target has no user@ part. An empty folder leaves only host:, which scp
    // reads as the remote home.
    EXPECT_EQ(FileTransfer::uploadArguments({a}, std::nullopt, "db1", 22, "", {}),
              (Arguments{"-q", "--", a, "db1:"}));
    // One "-r" for any number of folders; an unreadable item counts as a file.
    EXPECT_EQ(FileTransfer::uploadArguments({pics, pics, "/nonexistent/x"}, "", "db1", 22, "/", {}),
              (Arguments{"-q", "-r", "--", pics, pics, "/nonexistent/x", "db1:/"}));
}

// scp splits its operand itself: an IPv6 literal goes in brackets, and a host or user that
// would split differently (and copy locally or to another host) is refused before scp runs.
TEST(FileTransferArguments, RemoteOperandKeepsTheCopyOnTheNamedHost) {
    using std::nullopt;
    const std::vector<std::tuple<std::optional<std::string>, std::string, std::string>> good = {
        {nullopt, "::1", "[::1]:d"},
        {"me", "::1", "me@[::1]:d"},
        {"me", "2001:db8::7", "me@[2001:db8::7]:d"},
        {nullopt, "fe80::1%eth0", "[fe80::1%eth0]:d"},
        {"me", "10.0.0.1", "me@10.0.0.1:d"},
        {"", "db1.example.com", "db1.example.com:d"},
        {"a@b", "bücher.example", "a@b@bücher.example:d"},
    };
    // An IPv6 literal, with or without a zone suffix, is put in brackets. Other hosts are used as
    // given, an empty user is dropped like a missing one, and a user that contains @ is kept
    // whole.
    for (const auto& [user, host, operand] : good)
        EXPECT_EQ(FileTransfer::remoteOperand(user, host, "d"), operand) << host;

    // Each pair must be refused. The users contain a colon, a slash or an opening bracket. The
    // hosts contain a port, a slash, an @ or brackets, or have an empty zone, a zone with a slash,
    // or no text at all.
    const std::vector<std::pair<std::optional<std::string>, std::string>> refused = {
        {"victim.internal:x", "evil.example"},
        {"../x", "db1"},
        {"[x", "db1"},
        {nullopt, "db1:22"},
        {nullopt, "a/b"},
        {nullopt, "x@evil.example"},
        {nullopt, "[::1]"},
        {nullopt, "::1%"},
        {nullopt, "fe80::1%a/b"},
        {nullopt, ""},
        // What ssh itself refuses: blanks, control characters, a leading "-".
        {nullopt, "db1 -oProxyCommand=x"},
        {nullopt, "db1\tx"},
        {nullopt, "db1\nx"},
        {nullopt, "db1\x7f"},
        {nullopt, "-oProxyCommand=x"},
        {"me x", "db1"},
        {"me\r", "db1"},
        {"-me", "db1"},
    };
    // The refusal is raised inside uploadArguments, so it throws before any process starts.
    for (const auto& [user, host] : refused) {
        EXPECT_THROW(FileTransfer::uploadArguments({"/tmp/f"}, user, host, 22, "d", {}),
                     FileTransfer::TransferError)
            << user.value_or("-") << " " << host;
    }
}

// Remote paths reach scp unquoted; only SFTP keeps a remote shell from reading them.
TEST(FileTransferArguments, EveryRunPinsTheSFTPProtocolOrIsRefused) {
    // When the flag is offered, -s goes in front of every other argument.
    EXPECT_EQ(FileTransfer::pinnedArguments({"-q", "--", "a", "h:b"}, true),
              (Arguments{"-s", "-q", "--", "a", "h:b"}));
    // When it is not offered, the run is refused instead of running scp without -s, and the
    // message says why.
    try {
        FileTransfer::pinnedArguments({"-q"}, false);
        ADD_FAILURE() << "an scp without -s was used";
    } catch (const FileTransfer::TransferError& error) {
        EXPECT_NE(error.message().find("no -s option"), std::string::npos) << error.message();
    }
    const std::vector<std::pair<std::string, bool>> usages = {
        {"usage: scp [-346ABCOpqRrsTv] [-c cipher] [-D sftp_server_path]\n", true},
        {"usage: scp [-346ABCpqrTv] [-c cipher] [-F ssh_config] [-i identity_file]\n", false},
        {"usage: scp [-346BCpqrv] [-c cipher] [-S program]\n", false},
        {"unknown option -- s\nusage: scp [-346ABCOpqRrsTv] [-c cipher]", true},
        {"scp: not found", false},
        {"", false},
    };
    // The answer comes from the bracketed flag set in scp's usage text. A set containing s counts
    // even after an "unknown option" line. A set without s, output with no usage line, or empty
    // output does not count.
    for (const auto& [usage, offered] : usages)
        EXPECT_EQ(FileTransfer::usageOffersSFTPFlag(usage), offered) << usage;
    // This asks the scp installed on the machine running the tests, so it depends on that machine.
    EXPECT_TRUE(FileTransfer::scpOffersSFTPFlag()) << "this computer's scp is OpenSSH 9";
}

TEST(FileTransferFailure, AHostWithoutSFTPIsNamedAsSuch) {
    const std::string noSFTP = "The host offers no SFTP service, which copying files needs.";
    // A closed connection reported by scp, under a path or bare and with either line ending, maps
    // to the one message. So does a refused sftp subsystem, or a shell that cannot run an
    // sftp-server. A closed connection after any other line, or after a prefix that is not scp's
    // own name, is passed through. Other text comes back with its trailing line break trimmed, and
    // empty output falls back to the exit status.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/scp: Connection closed\n", noSFTP},
        {"scp: Connection closed\r\n", noSFTP},
        {"subsystem request failed on channel 0\r\nscp: Connection closed\n", noSFTP},
        {"Request for subsystem 'sftp' failed on channel 0\n", noSFTP},
        // Dropbear runs the subsystem through the login shell, which finds no sftp-server.
        {"sh: /usr/lib/sftp-server: not found\n/usr/bin/scp: Connection closed\n", noSFTP},
        {"bash: /usr/libexec/sftp-server: No such file or directory\nscp: Connection closed\n",
         noSFTP},
        {"scp: /srv/sftp-server: No such file or directory\n",
         "scp: /srv/sftp-server: No such file or directory"},
        {"scp: /srv/x: No such file or directory\n", "scp: /srv/x: No such file or directory"},
        {"Warning: noise\n/usr/bin/scp: Connection closed",
         "Warning: noise\n/usr/bin/scp: "
         "Connection closed"},
        {"my scp: Connection closed", "my scp: Connection closed"},
        {"", "scp exited with status 1"},
    };
    for (const auto& [standardError, expected] : cases)
        EXPECT_EQ(FileTransfer::failureMessage(1, standardError), expected) << standardError;
}

TEST(FileTransferArguments, RemoteFolderIsOneUnquotedArgument) {
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"/srv/", "h:/srv/"}, {"/srv", "h:/srv/"},           {"/", "h:/"},
        {"", "h:"},           {"/my dir/*", "h:/my dir/*/"}, {"~/in box", "h:~/in box/"},
    };
    // The folder follows host: as one argument with a single trailing slash. Spaces, * and a
    // leading ~ stay as written.
    for (const auto& [folder, target] : targets)
        EXPECT_EQ(
            FileTransfer::uploadArguments({"/tmp/f"}, std::nullopt, "h", 22, folder, {}).back(),
            target)
            << folder;
}

// Real uploads into the test server; the names would break or run code if a shell read them.
class FileTransferUpload : public ::testing::Test {
  protected:
    // Each test starts from an empty uploads folder in the shared server's scratch area, so files
    // left by an earlier test cannot satisfy a check.
    void SetUp() override {
        auto& sshd = test::SshdFixture::shared();
        remote_ = sshd.scratch() / "uploads";
        fs::remove_all(remote_);
        fs::create_directories(remote_);
    }
    void TearDown() override { fs::remove_all(remote_); }
    // BatchMode stops ssh from prompting, and ConnectTimeout bounds a hung connection. Each file
    // is sent under its own source name into folder, through a staging name, with a token that is
    // never cancelled.
    void upload(const std::vector<fs::path>& files, const std::string& folder,
                const Arguments& extra = {}, const std::string& host = "127.0.0.1") {
        auto& sshd = test::SshdFixture::shared();
        std::vector<std::string> options = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"};
        options.insert(options.end(), extra.begin(), extra.end());
        std::vector<StagedUpload::Item> items;
        for (const auto& file : files) items.push_back({file, StagedUpload::sourceName(file)});
        StagedUpload::upload({sshd.user(), host, sshd.port(), options}, items,
                             {folder, StagedUpload::stagingName()}, CancellationToken());
    }
    test::TempDir local_;
    fs::path remote_;
};

TEST_F(FileTransferUpload, FilesAndFoldersLandUnderTheirOwnNames) {
    // Each file holds its own name as its content, so reading it back proves it landed under the
    // right name. The -rf name checks that a source starting with a dash still arrives as a file.
    const std::vector<std::string> names = {"a b.txt", "it's \"quoted\".txt", "$(touch pwned).txt",
                                            "-rf"};
    std::vector<fs::path> files;
    for (const auto& name : names) {
        writeFile(local_ / name, name);
        files.push_back(local_ / name);
    }
    fs::create_directories(local_ / "folder" / "inner");
    writeFile(local_ / "folder" / "inner" / "deep.txt", "deep");
    files.push_back(local_ / "folder");

    // The target folder's own name also carries a command substitution, a semicolon and a
    // wildcard.
    const auto target = remote_ / "$(touch pwned) ;dir*";
    fs::create_directory(target);
    upload(files, target.string());

    for (const auto& name : names) EXPECT_EQ(test::readFile(target / name), name) << name;
    EXPECT_EQ(test::readFile(target / "folder" / "inner" / "deep.txt"), "deep");
    // If a shell expanded any name, touch would have left a file named pwned. Both places where it
    // could appear are checked.
    EXPECT_FALSE(fs::exists(remote_ / "pwned"));
    EXPECT_FALSE(fs::exists(test::SshdFixture::shared().home() / "pwned"));
}

// Removes a path of the test server's home folder however the test ends.
struct RemovedAtEnd {
    fs::path path;
    // The destructor runs on every exit from the scope, including a failed ASSERT, which returns
    // from the test body.
    ~RemovedAtEnd() { fs::remove_all(path); }
};

TEST_F(FileTransferUpload, AnIPv6LiteralReachesTheHost) {
    writeFile(local_ / "six.txt", "six");
    const auto target = remote_ / "six";
    fs::create_directory(target);
    // Connecting by the server's IPv6 address exercises the bracketed operand from end to end.
    upload({local_ / "six.txt"}, target.string(), {}, test::SshdFixture::shared().ipv6Host());
    EXPECT_EQ(test::readFile(target / "six.txt"), "six");
}

TEST_F(FileTransferUpload, EmptyFolderMeansTheHomeAndTildeIsTheHome) {
    const auto home = test::SshdFixture::shared().home();
    // The temporary folder's own name makes this file name unique to the run inside the shared
    // home.
    const auto name = "upload-" + local_.path().filename().string();
    writeFile(local_ / name, "home");

    RemovedAtEnd file{home / name};
    // An empty folder uploads into the login's home folder.
    upload({local_ / name}, "");
    EXPECT_EQ(test::readFile(file.path), "home");

    RemovedAtEnd folder{home / (name + " in box")};
    fs::create_directory(folder.path);
    // ~/ is left for the server to expand to the home, and the space in the folder name survives.
    upload({local_ / name}, "~/" + name + " in box");
    EXPECT_EQ(test::readFile(folder.path / name), "home");
}

// Cancelling after the launch ends scp, which then fails without a word.
TEST_F(FileTransferUpload, SilentFailureNamesTheStatus) {
    writeFile(local_ / "f.txt", "f");
    // The connection never comes up; without the cancel, ssh would fail after half a minute
    // with words of its own.
    const auto connecting = local_ / "connecting";
    // cancelOnceExists cancels the token from another thread once the marker file appears, so the
    // cancel lands after ssh has started its proxy command.
    CancellationToken token;
    auto canceller = test::cancelOnceExists(token, connecting);
    try {
        // run is called directly with the built arguments, so the proxy command in the extra
        // options is the only connection attempt.
        FileTransfer::run(
            FileTransfer::uploadArguments(
                {local_ / "f.txt"}, std::nullopt, "db1", 22, "",
                {"-o", "ProxyCommand=sh -c 'touch " + connecting.string() + "; exec sleep 30'"}),
            token);
        ADD_FAILURE() << "the copy should fail";
    } catch (const FileTransfer::TransferError& error) {
        EXPECT_EQ(error.message(), "scp exited with status 1");
    }
    // The canceller thread is joined before the test ends, whatever the outcome.
    canceller.join();
    EXPECT_TRUE(fs::exists(connecting)) << "cancelled before the launch";
}

TEST_F(FileTransferUpload, DestinationStartingWithDashIsNeverAnOption) {
    writeFile(local_ / "f.txt", "f");
    const auto marker = local_ / "ran";
    auto& sshd = test::SshdFixture::shared();
    // The whole host is written as an ssh option. The upload must throw, and the missing marker
    // shows that no proxy command ran.
    EXPECT_THROW(StagedUpload::upload({std::nullopt,
                                       "-oProxyCommand=touch " + marker.string(),
                                       sshd.port(),
                                       {"-o", "BatchMode=yes"}},
                                      {{local_ / "f.txt", "f.txt"}},
                                      {"", StagedUpload::stagingName()}, CancellationToken()),
                 FileTransfer::TransferError);
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace quorvel
