#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/files/ListingOutputReader.h"
#include "core/files/LocalDirectoryLister.h"
#include "core/files/LongListingParser.h"
#include "core/files/RemoteDirectoryLister.h"
#include "core/files/StagedUpload.h"
#include "core/util/Utf8Text.h"
#include "support/DropbearFixture.h"
#include "support/HostProgram.h"
#include "support/SampleFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = FileEntry::Kind;

std::map<std::string, FileEntry> byName(const std::vector<FileEntry>& entries) {
    std::map<std::string, FileEntry> named;
    for (const auto& entry : entries) named.emplace(entry.name, entry);
    return named;
}

// The listing holds exactly the expected names, and every entry names the very file, whatever
// bytes its name holds. Returns the entries by name.
std::map<std::string, FileEntry> expectListsExactly(const std::vector<FileEntry>& entries,
                                                    const std::vector<std::string>& expected) {
    auto named = byName(entries);
    EXPECT_EQ(named.size(), expected.size());
    for (const auto& name : expected) EXPECT_TRUE(named.count(name)) << name;
    for (const auto& entry : entries)
        EXPECT_TRUE(fs::symlink_status(entry.id()).type() != fs::file_type::not_found)
            << entry.id();
    return named;
}

// Names that break naive quoting or parsing, made in folder; returns their listed forms.
std::vector<std::string> makeAwkwardFolder(const fs::path& folder) {
    fs::create_directories(folder / "sub dir");
    const std::vector<std::string> names = {"a b",    "it's", "$(touch pwned)", " lead",
                                            "x -> y", "-rf",  "[a]*?",          "quote\"d"};
    for (const auto& name : names) std::ofstream(folder / name) << "x";
    std::ofstream(folder / "\xff\xfe.bin") << "x";
    fs::create_symlink("sub dir", folder / "link");
    fs::create_symlink("missing", folder / "dangling");
    ::mkfifo((folder / "fifo").c_str(), 0644);
    auto listed = names;
    listed.insert(listed.end(), {"sub dir", "\xff\xfe.bin", "link", "dangling", "fifo"});
    return listed;
}

TEST(LocalDirectoryLister, ListsEveryItemWithItsOwnAttributes) {
    test::TempDir dir;
    const auto expected = makeAwkwardFolder(dir / "f");
    fs::permissions(dir / "f" / "a b", fs::perms(04755));
    const auto listing = LocalDirectoryLister().list((dir / "f").string(), {});
    EXPECT_EQ(listing.path, (dir / "f").string());
    const auto named = expectListsExactly(listing.entries, expected);
    EXPECT_EQ(named.at("sub dir").kind, Kind(Kind::Case::directory));
    EXPECT_EQ(named.at("a b").permissions, "rwsr-xr-x");
    EXPECT_EQ(named.at("a b").size, 1);
    EXPECT_EQ(named.at("a b").directoryPath, listing.path);
    EXPECT_FALSE(named.at("a b").owner.empty());
    // One folder path and one owner text for the whole listing.
    EXPECT_EQ(named.at("a b").directoryPath.c_str(), named.at("fifo").directoryPath.c_str());
    EXPECT_EQ(named.at("a b").owner.c_str(), named.at("fifo").owner.c_str());
    EXPECT_EQ(named.at("link").kind, Kind(Kind::Case::symlink));
    EXPECT_EQ(named.at("link").linkTarget, "sub dir");
    EXPECT_EQ(named.at("link").symlinkIsDirectory, true);
    EXPECT_EQ(named.at("dangling").symlinkIsDirectory, false);
    EXPECT_EQ(named.at("fifo").kind, Kind::other('?'));
    EXPECT_EQ(named.at("it's").symlinkIsDirectory, std::nullopt);
}

TEST(LocalDirectoryLister, ResolvesPathsWithoutFollowingLinks) {
    test::TempDir dir;
    test::ScopedEnvironment environment;
    environment.set("HOME", dir.path().string());
    fs::create_directories(dir / "Desktop");
    fs::create_directories(dir / "Documents");
    fs::create_directory_symlink(dir / "Desktop", dir / "shortcut");
    std::ofstream(dir / "file") << "x";
    LocalDirectoryLister lister;
    EXPECT_EQ(lister.list("~/Documents/../Desktop", {}).path, (dir / "Desktop").string());
    EXPECT_EQ(lister.list("~", {}).path, dir.path().string());
    EXPECT_EQ(lister.list((dir / "shortcut/").string(), {}).path, (dir / "shortcut").string());
    EXPECT_EQ(LocalDirectoryLister::resolvedPath("/.."), "/");
    try {
        lister.list((dir / "file").string(), {});
        ADD_FAILURE() << "a file was listed";
    } catch (const ListingError& error) {
        EXPECT_EQ(error.message(), "Not a directory: " + (dir / "file").string());
    }
    EXPECT_THROW(lister.list((dir / "nothing").string(), {}), ListingError);
    EXPECT_TRUE(lister.list((dir / "Desktop").string(), {}).entries.empty());
}

TEST(LocalDirectoryLister, PermissionStringOfModeBits) {
    const std::vector<std::pair<mode_t, std::string>> cases = {
        {0755, "rwxr-xr-x"},  {04755, "rwsr-xr-x"}, {02640, "rw-r-S---"},
        {01777, "rwxrwxrwt"}, {01770, "rwxrwx--T"}, {0, "---------"}};
    for (const auto& [mode, text] : cases)
        EXPECT_EQ(LocalDirectoryLister::permissionString(mode), text) << std::oct << mode;
}

TEST(RemoteDirectoryLister, CommandQuotesPathsAndKeepsTheHomeForTheRemoteShell) {
    EXPECT_EQ(longListingCommand("-lA", ""),
              "LC_ALL=C QUOTING_STYLE=escape TIME_STYLE=+%Y%m%d%H%M%S%z ls -lA");
    const std::string tail = " && printf '\\0%s\\0' \"$PWD\" && " + folderListingCommand();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"~", "cd -- \"$HOME\""},
        {"", "cd -- \"$HOME\""},
        {"/var/log", "cd -- /var/log"},
        {"/srv/my files", "cd -- '/srv/my files'"},
        {"~/it's", "cd -- \"$HOME\"/'it'\\''s'"},
        {"~/", "cd -- \"$HOME\"/''"},
        {"~other/x", "cd -- ~other/x"},
        {"/$(reboot)", "cd -- '/$(reboot)'"},
    };
    for (const auto& [path, command] : cases)
        EXPECT_EQ(RemoteDirectoryLister::listingCommand(path), command + tail) << path;

    RemoteDirectoryLister lister("me@db1", 2222, std::nullopt);
    const auto arguments = lister.runner().invocation("true", "tag").arguments;
    const std::vector<std::string> target = {"-p", "2222", "--", "me@db1"};
    EXPECT_NE(std::search(arguments.begin(), arguments.end(), target.begin(), target.end()),
              arguments.end());
    EXPECT_EQ(arguments.front(), "-o");
    const auto standard =
        RemoteDirectoryLister("db1", 22, std::nullopt).runner().invocation("true", "t").arguments;
    EXPECT_EQ(std::count(standard.begin(), standard.end(), "-p"), 0);
}

// The folder's path comes between NUL bytes: what the host printed before it is passed over,
// and a line break is part of the path (the old fault took "/srv/nl" for "/srv/nl\ndir").
TEST(RemoteDirectoryLister, OutputBeforeThePathIsIgnoredAndThePathIsWhole) {
    const auto now = std::chrono::system_clock::now();
    const auto output = [](const std::string& before, const std::string& path,
                           const std::string& after) {
        return before + std::string(1, '\0') + path + std::string(1, '\0') + after;
    };
    const auto listing = RemoteDirectoryLister::parseOutput(
        output("Welcome!\n/etc/motd\n", "/srv/x", "total 4\n-rw-r--r-- 1 u g 1 Mar 3 09:00 /f\n"),
        now);
    EXPECT_EQ(listing.path, "/srv/x");
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].id(), "/srv/x//f");
    EXPECT_EQ(RemoteDirectoryLister::parseOutput(output("", "/srv/nl\ndir", "total 0\n"), now).path,
              "/srv/nl\ndir");
    const std::string longBanner(ListingOutputReader::kLongestLine + 1, 'b');
    EXPECT_EQ(RemoteDirectoryLister::parseOutput(output(longBanner, "/srv", ""), now).path, "/srv");
    EXPECT_THROW(RemoteDirectoryLister::parseOutput("banner\n/srv\n", now), ListingError);
    EXPECT_TRUE(
        RemoteDirectoryLister::parseOutput(output("", "/empty", "total 0\n"), now).entries.empty());
}

// The output is read as it arrives, in pieces that break lines anywhere: what is kept is
// the same, and reading stops at the first entry past the bound.
TEST(RemoteDirectoryLister, OutputReadInPiecesKeepsWholeLinesAndTheFirstEntries) {
    const auto now = std::chrono::system_clock::now();
    const auto line = [](const std::string& name) {
        return "-rw-r--r-- 1 u g 1 20240303090000+0000 " + name + "\n";
    };
    const std::string staged = StagedUpload::stagingName();
    const std::string overlong(ListingOutputReader::kLongestLine + 1, 'n');
    const std::string srv("\0/srv\0", 6);
    struct Case {
        std::string output;
        std::size_t maxEntries;
        std::vector<std::string> names;
        bool stopped;
    };
    const std::vector<Case> cases{
        {"motd\n" + srv + "total 4\n" + line("a") + line("b") + line("c"),
         3,
         {"a", "b", "c"},
         false},
        {srv + line("a") + line("b") + line("c"), 2, {"a", "b"}, true},
        // A staging folder is not the user's, and does not count towards the bound.
        {srv + line(staged) + line("a") + line("b"), 2, {"a", "b"}, false},
        // The last line needs no line break; a line longer than any listing's is passed over.
        {srv + line(overlong) + line("a") + "-rw-r--r-- 1 u g 1 20240303090000+0000 z",
         5,
         {"a", "z"},
         false},
        {srv, 5, {}, false},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.output.size()}) {
            ListingOutputReader reader(now, c.maxEntries);
            bool more = true;
            for (std::size_t at = 0; more && at < c.output.size(); at += piece)
                more = reader.read(std::string_view(c.output).substr(at, piece));
            EXPECT_EQ(more, !c.stopped) << c.output.substr(0, 80);
            const auto listing = reader.finish();
            std::vector<std::string> names;
            for (const auto& entry : listing.entries) names.push_back(entry.name);
            EXPECT_EQ(listing.path, "/srv");
            EXPECT_EQ(names, c.names) << c.output.substr(0, 80) << " in pieces of " << piece;
            EXPECT_EQ(listing.stoppedAtBound, c.stopped) << c.output.substr(0, 80);
        }
    }
}

// Where the host's ls shows names instead of escaping them (busybox), the exact names come
// first, NUL-ended and in the shell's order, and each line that ls shows with a "?" or " -> "
// takes the one that fits it, in ls's order: by bytes.
TEST(RemoteDirectoryLister, ShownNamesTakeTheExactNamesThatFitThem) {
    const auto now = std::chrono::system_clock::now();
    const auto line = [](char type, int size, const std::string& shown) {
        return std::string(1, type) + "rw-r--r--    1 root     root  " + std::to_string(size) +
               " Mar  3 09:00 " + shown + "\n";
    };
    // In the shell's order, each ended by a NUL.
    const char exact[] =
        "x?y.txt\0Gr\xc3\xb6\xc3\x9f"
        "e \xe2\x9c\x93\0l -> e\0x\ny.txt";
    const std::string output = std::string("\0/srv\0", 6) + std::string(kShownNamesLine) + "\n" +
                               std::string(exact, sizeof exact) + std::string(kShownNamesEnd) +
                               std::string(1, '\0') + "total 0\n" + line('-', 1, "Gr????e ???") +
                               line('-', 2, "a\\b") + line('l', 3, "l -> e -> c -> d") +
                               line('-', 4, "x?y.txt") + line('-', 5, "x?y.txt") +
                               line('-', 6, "z?z");
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, output.size()}) {
        ListingOutputReader reader(now, 100);
        for (std::size_t at = 0; at < output.size(); at += piece)
            reader.read(std::string_view(output).substr(at, piece));
        const auto listing = reader.finish();
        std::vector<std::tuple<std::string, std::int64_t, bool>> read;
        for (const auto& entry : listing.entries)
            read.emplace_back(entry.name, entry.size.value_or(-1), entry.nameUncertain);
        const std::vector<std::tuple<std::string, std::int64_t, bool>> expected = {
            {"Gr\xc3\xb6\xc3\x9f"
             "e \xe2\x9c\x93",
             1, false},
            {"a\\b", 2, false},
            {"l -> e", 3, false},
            {"x\ny.txt", 4, false},
            {"x?y.txt", 5, false},
            // Nothing named it: ls's name, which reaches no file.
            {"z?z", 6, true}};
        EXPECT_EQ(read, expected) << "in pieces of " << piece;
        ASSERT_EQ(listing.entries.size(), 6u);
        EXPECT_EQ(listing.entries[2].linkTarget, "c -> d");
    }
}

class RemoteListing : public ::testing::Test {
  protected:
    test::SshdFixture& sshd = test::SshdFixture::shared();
    RemoteDirectoryLister lister{sshd.destination(), sshd.port(), std::nullopt};
};

TEST_F(RemoteListing, ListsAwkwardNamesOverSsh) {
    const auto folder = sshd.scratch() / "awkward";
    fs::remove_all(folder);
    const auto expected = makeAwkwardFolder(folder);
    const auto listing = lister.list(folder.string(), {});
    EXPECT_EQ(listing.path, folder.string());
    const auto named = expectListsExactly(listing.entries, expected);
    EXPECT_EQ(named.at("link").kind, Kind(Kind::Case::symlink));
    EXPECT_EQ(named.at("link").linkTarget, "sub dir");
    EXPECT_EQ(named.at("fifo").kind, Kind::other('p'));
    EXPECT_EQ(named.at("x -> y").kind, Kind(Kind::Case::regular));
    EXPECT_TRUE(named.at(" lead").modified.has_value());
    EXPECT_FALSE(fs::exists(folder / "pwned"));

    // The folder itself may carry any of those names.
    const auto dollar = sshd.scratch() / "$(touch pwned2) it's";
    fs::create_directories(dollar);
    EXPECT_EQ(lister.list(dollar.string(), {}).path, dollar.string());
    EXPECT_FALSE(fs::exists(sshd.home() / "pwned2"));
}

TEST_F(RemoteListing, NamesWithLineBreaksAndArrowsNameTheirOwnFiles) {
    const auto folder = sshd.scratch() / "breaks";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<std::string> files = {"a\nb",      "a",        "x\\y",   "sp ace",
                                            "tab\tname", "\xff\xfe", "q -> r", "end\n"};
    for (const auto& name : files) std::ofstream(folder / name) << "x";
    fs::create_symlink("t", folder / "l -> t");
    const auto listing = lister.list(folder.string(), {});
    std::vector<std::string> names;
    for (const auto& entry : listing.entries) {
        names.push_back(entry.name);
        EXPECT_TRUE(fs::symlink_status(entry.id()).type() != fs::file_type::not_found)
            << entry.id();
    }
    auto expected = files;
    expected.push_back("l -> t");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    const auto named = byName(listing.entries);
    ASSERT_TRUE(named.count("l -> t"));
    EXPECT_EQ(named.at("l -> t").linkTarget, "t");
}

TEST_F(RemoteListing, OldFilesKeepTheirTimeOfDay) {
    const auto folder = sshd.scratch() / "old times";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "old.txt") << "x";
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(1562251140)));  // 2019-07-04 14:39 UTC
    fs::last_write_time(folder / "old.txt", when);
    const auto named = byName(lister.list(folder.string(), {}).entries);
    ASSERT_TRUE(named.count("old.txt"));
    EXPECT_EQ(named.at("old.txt").modified, FileEntry::Time(std::chrono::seconds(1562251140)));
    EXPECT_TRUE(named.at("old.txt").modifiedTimeOfDayKnown);
}

TEST_F(RemoteListing, ListsDevicesAndTheHomeFolder) {
    const auto dev = byName(lister.list("/dev", {}).entries);
    ASSERT_TRUE(dev.count("null"));
    EXPECT_EQ(dev.at("null").kind, Kind::other('c'));
    EXPECT_EQ(dev.at("null").size, std::nullopt);
    EXPECT_EQ(lister.list("~", {}).path, sshd.home().string());
}

TEST_F(RemoteListing, FailuresCarryTheRemoteMessage) {
    try {
        lister.list("/no/such/folder", {});
        ADD_FAILURE() << "listed a missing folder";
    } catch (const ListingError& error) {
        EXPECT_NE(error.message().find("/no/such/folder"), std::string::npos) << error.message();
    }
    RemoteDirectoryLister unreachable("nobody@127.0.0.1", 1, std::nullopt);
    try {
        unreachable.list("/", {});
        ADD_FAILURE() << "listed through a closed port";
    } catch (const ListingError& error) {
        EXPECT_FALSE(error.message().empty());
    }
}

// busybox's ls shows each byte it can't show as "?", so "x" line break "y.txt" and "x?y.txt"
// look alike: on the busybox host behind OpenSSH and on the Dropbear one, each listed name
// still reaches its own item (told by its size here), with the facts of its own line.
TEST(SmallHostListing, EveryNameReachesItsOwnItem) {
    auto& sshd = test::SshdFixture::shared();
    const auto& account = sshd.busyboxAccount();
    auto& dropbear = test::DropbearFixture::shared();
    struct Host {
        const char* kind;
        std::string destination;
        int port;
        const test::BusyboxTree& tree;
    };
    for (const auto& host :
         {Host{"busybox", account.destination(), sshd.port(), sshd.busyboxTree()},
          Host{"dropbear", dropbear.destination(), dropbear.port(), dropbear.tree()}}) {
        const std::string folder = "/root/names";
        const auto here = host.tree.outside(folder);
        fs::remove_all(here);
        fs::create_directories(here / "nl\ndir");
        const std::vector<std::string> files = {
            "Gr\xc3\xb6\xc3\x9f"
            "e \xe2\x9c\x93",
            "x\ny.txt",
            "x?y.txt",
            "a\\b",
            "tab\tname",
            "\xff\xfe",
            "q -> r",
            " lead",
            "-dash",
            ".hid"};
        for (std::size_t i = 0; i < files.size(); ++i)
            std::ofstream(here / files[i]) << std::string(i + 1, 'x');
        fs::create_symlink("c -> d", here / "l -> e");
        fs::create_symlink(files[0], here / "link");
        const auto listing =
            RemoteDirectoryLister(host.destination, host.port, std::nullopt).list(folder, {});
        EXPECT_EQ(listing.path, folder) << host.kind;
        auto expected = files;
        expected.insert(expected.end(), {"nl\ndir", "l -> e", "link"});
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> names;
        for (const auto& entry : listing.entries) {
            names.push_back(entry.name);
            EXPECT_FALSE(entry.nameUncertain) << host.kind << ": " << entry.name;
            const auto item = host.tree.outside(entry.id());
            EXPECT_TRUE(fs::symlink_status(item).type() != fs::file_type::not_found)
                << host.kind << ": " << entry.id();
            if (entry.kind.isRegular()) {
                EXPECT_EQ(entry.size, static_cast<std::int64_t>(fs::file_size(item)))
                    << host.kind << ": " << entry.name;
            }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected) << host.kind;
        const auto named = byName(listing.entries);
        ASSERT_TRUE(named.count("l -> e")) << host.kind;
        EXPECT_EQ(named.at("l -> e").linkTarget, "c -> d") << host.kind;
        EXPECT_TRUE(named.at("nl\ndir").kind.isDirectory()) << host.kind;
        // The folder's own path holds the line break too.
        EXPECT_EQ(RemoteDirectoryLister(host.destination, host.port, std::nullopt)
                      .list(folder + "/nl\ndir", {})
                      .path,
                  folder + "/nl\ndir")
            << host.kind;
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The host's ls, replaced for one test.
class HostLs : public test::HostProgram {
  public:
    // The listing first asks whether ls escapes names: the stand-in says it does.
    HostLs(test::SshdFixture& sshd, const std::string& body)
        : HostProgram(sshd, "ls", lsBody(body)) {}
};

// Runs the listing on its own thread; a listing that does not end within cap is cancelled
// (the old fault: no bound at all) so the test fails instead of hanging.
DirectoryListing listWithin(const RemoteDirectoryLister& lister, const std::string& path,
                            std::chrono::seconds cap) {
    CancellationToken token;
    auto running = std::async(std::launch::async, [&] { return lister.list(path, token); });
    if (running.wait_for(cap) != std::future_status::ready) {
        token.cancel();
        ADD_FAILURE() << "the listing did not end within " << cap.count() << " s";
    }
    return running.get();
}

TEST_F(RemoteListing, AnEndlessListingStopsAtItsBoundAndEndsOnTheHost) {
    HostLs endless(sshd,
                   "i=0\nwhile :; do\n  echo \"-rw-r--r-- 1 u g 1 20240303090000+0000 f$i\"\n"
                   "  i=$((i + 1))\ndone\n");
    const RemoteDirectoryLister bounded(sshd.destination(), sshd.port(), std::nullopt,
                                        {.maxEntries = 500, .timeLimit = std::chrono::minutes(5)});
    const auto listing = listWithin(bounded, sshd.scratch().string(), test::kWaitLimit);
    EXPECT_TRUE(listing.stoppedAtBound);
    EXPECT_EQ(listing.entries.size(), 500u);
    EXPECT_TRUE(endless.endsWithin(test::kWaitLimit)) << "the host's ls goes on";
}

// Entries are counted as they arrive: the listing ends at the first one past its bound,
// though the host's ls has not finished (the old fault read on to a byte bound, 1 KiB per
// entry, and here waited for more until the time limit).
TEST_F(RemoteListing, AListingEndsAtTheFirstEntryPastItsBound) {
    HostLs stalling(sshd,
                    "i=0\nwhile [ $i -le 500 ]; do\n"
                    "  echo \"-rw-r--r-- 1 u g 1 20240303090000+0000 f$i\"\n"
                    "  i=$((i + 1))\ndone\nexec sleep 100000\n");
    const RemoteDirectoryLister bounded(sshd.destination(), sshd.port(), std::nullopt,
                                        {.maxEntries = 500, .timeLimit = std::chrono::seconds(30)});
    const auto listing = listWithin(bounded, sshd.scratch().string(), test::kWaitLimit);
    EXPECT_TRUE(listing.stoppedAtBound);
    ASSERT_EQ(listing.entries.size(), 500u);
    EXPECT_EQ(listing.entries.back().name, "f499");
    EXPECT_TRUE(stalling.endsWithin(test::kWaitLimit)) << "the host's ls goes on";
}

TEST_F(RemoteListing, AHostThatNeverAnswersEndsAtTheTimeLimitWithNothingLeftThere) {
    HostLs silent(sshd, "exec sleep 100000\n");
    const RemoteDirectoryLister bounded(sshd.destination(), sshd.port(), std::nullopt,
                                        {.maxEntries = 500, .timeLimit = std::chrono::seconds(2)});
    try {
        listWithin(bounded, sshd.scratch().string(), test::kWaitLimit);
        ADD_FAILURE() << "a listing that never came was taken as one";
    } catch (const ListingError& error) {
        EXPECT_EQ(error.message(), "The host did not finish the listing within 2 seconds.");
    } catch (const CancelledError&) {
    }
    EXPECT_TRUE(silent.endsWithin(test::kWaitLimit)) << "the host's ls goes on";
}

// What an upload stages under the names the program gives it is not listed; a folder of the
// user's whose name merely starts alike is.
TEST_F(RemoteListing, UploadsStillStagingAreNotListed) {
    const auto folder = sshd.scratch() / "staging";
    fs::remove_all(folder);
    const auto staged = StagedUpload::stagingName();
    for (const auto& name : {staged, staged + "-gone", std::string(StagedUpload::kPrefix) + "mine"})
        fs::create_directories(folder / name);
    std::ofstream(folder / (staged + "-file")) << "x";
    std::ofstream(folder / ".quorvel-uploaded-by-hand") << "x";
    const auto listing = lister.list(folder.string(), {});
    expectListsExactly(listing.entries, {".quorvel-upload-mine", ".quorvel-uploaded-by-hand"});
}

}  // namespace
}  // namespace quorvel
