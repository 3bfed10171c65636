/*
 * Tests FileTransfer's download path, from the pure helpers that build copy arguments and local
 * names to real copies from the shared test SSH server. Fixture tests write files into the
 * server's scratch folder and download them into a TempDir, then check the returned paths, the
 * numbered names on repeat downloads and the contents. The busybox test lists a folder with
 * RemoteDirectoryLister first and downloads each entry by its id. The staging test checks which
 * leftover folders removeStaleStagingFolders deletes by name and age.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/FileTransfer.h"
#include "core/files/RemoteDirectoryLister.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using Item = FileTransfer::DownloadItem;

// Returns only the direct children's names, sorted, so comparisons don't depend on directory
// iteration order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Only glob characters and the backslash get a backslash: a lone ']' and blanks pass unchanged,
// and an empty path stays empty.
TEST(FileDownloadArguments, RemoteSourcesAreEscapedAndNeverOptions) {
    const std::vector<std::pair<std::string, std::string>> escapes = {
        {"/var/log/app[1]*.log", "/var/log/app\\[1]\\*.log"},
        {"/a\\b?", "/a\\\\b\\?"},
        {"/plain/path with blanks", "/plain/path with blanks"},
        {"", ""},
    };
    for (const auto& [path, escaped] : escapes)
        EXPECT_EQ(FileTransfer::escapeRemotePath(path), escaped);

    // The source comes after "--" as user@host:escaped-path, so a name starting with '-' cannot be
    // read as an option; extra options come before "-P" and the port.
    EXPECT_EQ(FileTransfer::downloadArguments({"/srv/-rf [x]*", "-rf [x]*", false}, "me", "db1",
                                              2222, "/tmp/t/-rf", {"-o", "BatchMode=yes"}),
              (Arguments{"-q", "-r", "-o", "BatchMode=yes", "-P", "2222", "--",
                         "me@db1:/srv/-rf \\[x]\\*", "/tmp/t/-rf"}));
    // With no user there is no "user@", the IPv6 host is bracketed, and port 22 adds no "-P"; "-r"
    // appears whether or not the item is a folder.
    EXPECT_EQ(FileTransfer::downloadArguments({"/srv/d", "d", true}, std::nullopt, "::1", 22,
                                              "/tmp/d", {}),
              (Arguments{"-q", "-r", "--", "[::1]:/srv/d", "/tmp/d"}));
}

TEST(FileDownloadNames, HostNamesStayInsideTheFolderAndNeverReplaceAnything) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"report.pdf", "report.pdf"},
        {"../x", ".._x"},
        {"a/b", "a_b"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"\x1b[31mred", "_[31mred"},
        {"tab\there", "tab_here"},
        {"caf\u00e9", "caf\u00e9"},
        {"x\u0085y", "x_y"},
    };
    // Slashes and control characters become '_'; ".", ".." and "" become a single '_', while
    // "../x" keeps its dots because only the slash is replaced.
    for (const auto& [remote, local] : names) EXPECT_EQ(FileTransfer::safeLocalName(remote), local);
    // The counter goes before the last extension, so "archive.tar.gz" becomes "archive.tar
    // (2).gz"; a leading dot is not an extension.
    EXPECT_EQ(FileTransfer::numberedName("report.pdf", 1, false), "report (1).pdf");
    EXPECT_EQ(FileTransfer::numberedName("archive.tar.gz", 2, false), "archive.tar (2).gz");
    EXPECT_EQ(FileTransfer::numberedName(".bashrc", 1, false), ".bashrc (1)");
    // With the third argument true the counter goes at the very end, so "v1.2" keeps its dot.
    EXPECT_EQ(FileTransfer::numberedName("v1.2", 1, true), "v1.2 (1)");
}

class FileDownload : public ::testing::Test {
  protected:
    // The server is shared across tests, so the remote tree is cleared and rebuilt for each test.
    FileDownload() {
        fs::remove_all(remote);
        fs::create_directories(remote / "folder" / "inner");
        std::ofstream(remote / "folder" / "inner" / "deep.txt") << "deep";
    }
    ~FileDownload() override { fs::remove_all(remote); }

    // BatchMode=yes keeps ssh from prompting for anything during the test.
    std::vector<fs::path> download(const std::vector<Item>& items) {
        return FileTransfer::download(items, sshd.user(), sshd.host(), sshd.port(), local.path(),
                                      {"-o", "BatchMode=yes"}, CancellationToken());
    }
    // Writes the file on the server side and returns an item with its remote path, its display
    // name and the not-a-folder flag.
    Item file(const std::string& name, const std::string& text) {
        std::ofstream(remote / name) << text;
        return {(remote / name).string(), name, false};
    }

    test::SshdFixture& sshd = test::SshdFixture::shared();
    // Declared after sshd, because its initializer reads sshd's scratch folder.
    fs::path remote = sshd.scratch() / "downloads";
    test::TempDir local;
};

TEST_F(FileDownload, AwkwardNamesArriveWithoutReplacingEarlierCopies) {
    const std::vector<Item> items = {file("[a]* b?.txt", "one"),
                                     file("-rf", "two"),
                                     file("it's $(touch pwned)", "three"),
                                     {(remote / "folder").string(), "folder", true}};
    // A file whose name is a pattern matching it must not fetch its neighbours too.
    std::ofstream(remote / "ab b1.txt") << "neighbour";
    // Returned paths follow the order of the items.
    const auto first = download(items);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], local / "[a]* b?.txt");
    EXPECT_EQ(test::readFile(first[0]), "one");
    EXPECT_EQ(test::readFile(first[1]), "two");
    EXPECT_EQ(test::readFile(local / "folder" / "inner" / "deep.txt"), "deep");

    std::ofstream(remote / "-rf") << "changed";
    // Same names again: each copy gets " (1)" instead of overwriting, and the first "-rf" still
    // reads "two".
    const auto second = download(items);
    EXPECT_EQ(second[0], local / "[a]* b? (1).txt");
    EXPECT_EQ(second[1], local / "-rf (1)");
    EXPECT_EQ(second[3], local / "folder (1)");
    EXPECT_EQ(test::readFile(first[1]), "two");
    EXPECT_EQ(test::readFile(second[1]), "changed");
    // "ab b1.txt" is absent, so the pattern-like name matched only itself.
    EXPECT_EQ(
        namesIn(local.path()),
        (std::vector<std::string>{"-rf", "-rf (1)", "[a]* b? (1).txt", "[a]* b?.txt", "folder",
                                  "folder (1)", "it's $(touch pwned)", "it's $(touch pwned) (1)"}));
    // The "$(...)" in the name was not run on the server.
    EXPECT_FALSE(fs::exists(sshd.home() / "pwned"));
}

TEST_F(FileDownload, ALinkToAFolderArrivesAsTheFolder) {
    // The link target is relative, so it resolves to the sibling "folder".
    fs::create_directory_symlink("folder", remote / "site.d");
    // Listed as a link, so nothing says it leads to a folder.
    const Item link{(remote / "site.d").string(), "site.d", false};
    const auto first = download({link});
    ASSERT_EQ(first.size(), 1u);
    // The local copy is a real folder with the link's contents, not a link.
    EXPECT_FALSE(fs::is_symlink(first[0]));
    EXPECT_EQ(test::readFile(local / "site.d" / "inner" / "deep.txt"), "deep");
    // A repeat download numbers it like a folder.
    EXPECT_EQ(download({link})[0], local / "site.d (1)");
}

TEST_F(FileDownload, AHostileNameCannotWriteOutsideTheFolder) {
    const auto inside = local / "target";
    fs::create_directories(inside);
    auto hostile = file("plain", "payload");
    // Only the name changes each round; the remote file stays the same.
    for (const std::string name : {"../escaped", "a/b", ".."}) {
        hostile.name = name;
        const auto placed = FileTransfer::download({hostile}, sshd.user(), sshd.host(), sshd.port(),
                                                   inside, {}, CancellationToken());
        EXPECT_EQ(placed[0].parent_path(), inside) << name;
    }
    EXPECT_EQ(namesIn(local.path()), (std::vector<std::string>{"target"}));
    // Each name is sanitized into a child of the target folder, and nothing appears beside it.
    EXPECT_EQ(namesIn(inside), (std::vector<std::string>{".._escaped", "_", "a_b"}));
}

TEST_F(FileDownload, AFailedCopyLeavesNothingBehind) {
    try {
        // A missing source must throw TransferError naming the file; returning normally is a
        // failure.
        download({{(remote / "missing").string(), "missing", false}});
        ADD_FAILURE() << "a missing file was downloaded";
    } catch (const FileTransfer::TransferError& error) {
        EXPECT_NE(error.message().find("missing"), std::string::npos) << error.message();
    }
    // Nothing is left in the destination after the failed copy.
    EXPECT_TRUE(namesIn(local.path()).empty());
}

// A download killed mid-copy leaves its private folder; the next start removes those, but
// never one a download of this run is using, nor anything that merely looks like one.
// On a busybox host, whose ls shows "x" line break "y.txt" and "x?y.txt" alike, each listed
// item downloads as itself.
TEST(FileDownloadFromBusybox, EachListedItemArrivesAsItself) {
    auto& sshd = test::SshdFixture::shared();
    const auto& account = sshd.busyboxAccount();
    const std::string folder = "/root/alike";
    // The local path of the remote folder in the busybox tree, so test files are written directly.
    const auto here = sshd.busyboxTree().outside(folder);
    fs::remove_all(here);
    fs::create_directories(here);
    test::writeFile(here / "x\ny.txt", "with a line break");
    test::writeFile(here / "x?y.txt", "with a question mark");
    test::writeFile(here /
                        "Gr\xc3\xb6\xc3\x9f"
                        "e",
                    "umlauts");
    const auto listing =
        RemoteDirectoryLister(account.destination(), sshd.port(), std::nullopt).list(folder, {});
    // All three names must come back as separate entries.
    ASSERT_EQ(listing.entries.size(), 3u);
    test::TempDir local;
    for (const auto& entry : listing.entries) {
        // The source is entry.id(), not the name, since the first two names show alike in
        // busybox's listing; the copy is compared with the file under entry.name.
        const auto placed = FileTransfer::download({{entry.id(), entry.name, false}}, account.user,
                                                   sshd.host(), sshd.port(), local.path(),
                                                   {"-o", "BatchMode=yes"}, CancellationToken());
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(test::readFile(placed[0]), test::readFile(here / entry.name)) << entry.name;
    }
}

TEST(FileDownloadStaging, LeftoversOfAKilledRunGoAtTheNextStart) {
    test::TempDir downloads;
    test::TempDir elsewhere;
    // A staging-style folder with a partial copy, made to look left over from an earlier run.
    const auto old = downloads / ".quorvel-download-Ab12Cd";
    fs::create_directories(old / "big.iso" / "part");
    std::ofstream(old / "big.iso" / "part" / "chunk") << "60 MB of it";
    std::ofstream(downloads / ".quorvel-download-file") << "a file of the user's";
    fs::create_directory(downloads / ".quorvel-download-");
    fs::create_directory(downloads / "kept folder");
    std::ofstream(elsewhere / "precious") << "x";
    fs::create_directory_symlink(elsewhere.path(), downloads / ".quorvel-download-link");
    const auto startedAt = fs::file_time_type::clock::now();
    // Every entry except the link is backdated an hour; the link is skipped because setting its
    // time would change its target's.
    for (const auto& item : fs::directory_iterator(downloads.path()))
        if (!fs::is_symlink(item.symlink_status()))
            fs::last_write_time(item.path(), startedAt - std::chrono::hours(1));
    // Newer than startedAt, so it counts as used by the current run.
    const auto inUse = downloads / ".quorvel-download-Zz9876";
    fs::create_directory(inUse);
    fs::last_write_time(inUse, startedAt + std::chrono::seconds(1));

    FileTransfer::removeStaleStagingFolders(downloads.path(), startedAt);
    // Only the old staging folder goes; the plain file, the empty-suffix folder, the link and the
    // new folder stay.
    EXPECT_EQ(namesIn(downloads.path()),
              (std::vector<std::string>{".quorvel-download-", ".quorvel-download-Zz9876",
                                        ".quorvel-download-file", ".quorvel-download-link",
                                        "kept folder"}));
    // Removal did not follow the link into its target.
    EXPECT_TRUE(fs::exists(elsewhere / "precious"));
    // A missing downloads folder is not an error.
    FileTransfer::removeStaleStagingFolders(downloads / "missing", startedAt);  // no throw
}

}  // namespace
}  // namespace quorvel
