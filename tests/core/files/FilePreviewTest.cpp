/*
 * Checks file previews. FilePreview decides from a file's bytes whether it is text, a picture or
 * neither. FilePreviewer opens a local file or fetches a remote one over SSH, reports progress
 * through a status callback and hands the file over in a callback run from the main loop. The
 * remote tests share one SSH server fixture and write files into its scratch folder. The previewer
 * copies them into a local folder supplied by a callback. Each status is recorded with its
 * transient flag, which the helper uses to tell a final failure from progress.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FilePreview.h"
#include "core/files/FilePreviewer.h"
#include "support/MainLoopUntil.h"
#include "support/SampleFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = PreviewContent::Kind;

// An empty string counts as text. Invalid UTF-8 inside the bytes rejects them, but a character cut
// at the very end passes, as happens when only a file's start is read. A zero at index 7999 is
// caught, while one at index 8000 is not, so zeros are looked for in the first 8000 bytes.
TEST(FilePreview, TextTestLooksAtZerosAndUtf8) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain text\n", true},
        {"caf\xC3\xA9", true},
        {"ab\xE2\x82", true},        // a three-byte character cut after two
        {"ab\xE2\x82x", false},      // the same bytes inside the text
        {"caf\xE9 au lait", false},  // Latin-1
        {std::string(7999, 'a') + '\0', false},
        {std::string(8000, 'a') + '\0' + "b", true},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FilePreview::looksLikeText(bytes), text) << bytes.size();
}

TEST(FilePreview, InspectTellsTextPicturesAndTheRest) {
    test::TempDir dir;
    test::writeFile(dir / "Makefile", "all:\n\techo hi\n");
    test::writeFile(dir / "pixel.png", test::tinyPng());
    test::writeFile(dir / "pixel.txt", test::tinyPng());  // the content decides, not the name alone
    test::writeFile(dir / "blob.bin", std::string("\x7f"
                                                  "ELF\0\0\0",
                                                  7));
    test::writeFile(dir / "big.log", std::string(300000, 'x'));
    // Makefile has no telling extension, so it is found to be text from its content.
    auto text = FilePreview::inspect(dir / "Makefile");
    EXPECT_EQ(text.kind, Kind::text);
    EXPECT_EQ(text.text, "all:\n\techo hi\n");
    EXPECT_FALSE(text.partial);
    EXPECT_EQ(FilePreview::inspect(dir / "pixel.png").kind, Kind::image);
    EXPECT_NE(FilePreview::inspect(dir / "pixel.txt").kind, Kind::text);
    EXPECT_EQ(FilePreview::inspect(dir / "blob.bin").kind, Kind::none);
    // Text over the limit is cut to 262144 bytes and marked partial.
    auto big = FilePreview::inspect(dir / "big.log");
    EXPECT_EQ(big.kind, Kind::text);
    EXPECT_TRUE(big.partial);
    EXPECT_EQ(big.text.size(), 262144u);
    // A missing file gives none instead of an error.
    EXPECT_EQ(FilePreview::inspect(dir / "missing").kind, Kind::none);
}

class RemotePreview : public ::testing::Test {
  protected:
    RemotePreview() {
        environment.set("LANG", "en_US.UTF-8");
        // The remote folder is removed and made again before each test and removed after. This
        // keeps files from an earlier test or run from being found.
        fs::remove_all(remote);
        fs::create_directories(remote);
    }
    ~RemotePreview() override { fs::remove_all(remote); }

    FileEntry entry(const std::string& name, std::optional<std::int64_t> size) {
        FileEntry made;
        made.directoryPath = remote.string();
        made.name = name;
        made.size = size;
        return made;
    }
    // The file the preview hands over, or nothing once a kept status shows a failure.
    std::optional<fs::path> preview(const FileEntry& item) {
        std::optional<fs::path> shown;
        bool ended = false;
        previewer.preview(item, [&](fs::path path, PreviewContent) { shown = path; });
        test::runMainLoopUntil([&] {
            // The wait ends at a shown file, or at a status that is not transient and has no
            // ellipsis. The Fetching line has an ellipsis, so it does not end the wait, while a
            // failure message does.
            ended = shown || (!statuses.empty() && !statuses.back().second &&
                              statuses.back().first.find("\u2026") == std::string::npos);
            return ended;
        });
        return shown;
    }

    // The size of what the preview hands over; a failed preview fails the test with its status.
    std::optional<std::uintmax_t> previewSize(const FileEntry& item) {
        const auto shown = preview(item);
        if (!shown) {
            ADD_FAILURE() << "no preview: " << (statuses.empty() ? "" : statuses.back().first);
            return std::nullopt;
        }
        return fs::file_size(*shown);
    }

    test::ScopedEnvironment environment;
    test::SshdFixture& sshd = test::SshdFixture::shared();
    fs::path remote = sshd.scratch() / "previews";
    test::TempDir local;
    std::vector<std::pair<std::string, bool>> statuses;
    // BatchMode=yes makes ssh fail instead of prompting. The second callback creates the local
    // previews folder each time it is asked for it.
    FilePreviewer previewer{
        RemoteEndpoint{sshd.user(), sshd.host(), sshd.port(), {"-o", "BatchMode=yes"}},
        {[this](const std::string& text, bool transient) {
             statuses.emplace_back(text, transient);
         },
         [this]() -> std::optional<fs::path> {
             fs::create_directories(local / "previews");
             return local / "previews";
         }}};
};

TEST_F(RemotePreview, SmallFilesAreFetchedWholeLargeOnesByTheirStart) {
    // The brackets and star are glob characters, and ab notes matches them as a pattern. Getting
    // hello back shows that the name went through literally.
    test::writeFile(remote / "[a]* notes", "hello");
    test::writeFile(remote / "ab notes", "neighbour");
    auto shown = preview(entry("[a]* notes", 5));
    ASSERT_TRUE(shown);
    EXPECT_EQ(FilePreview::inspect(*shown).text, "hello");
    EXPECT_EQ(statuses.front(),
              std::make_pair(std::string("Fetching [a]* notes for preview\u2026"), false));
    EXPECT_EQ(statuses.back(), std::make_pair(std::string("Previewing [a]* notes"), true));
    struct stat info {};
    ::stat(shown->c_str(), &info);
    // The fetched copy is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    test::writeFile(remote / "limit", std::string(16777216, 'a'));
    // Exactly 16777216 bytes is still fetched whole. One byte more and only the first 262144 bytes
    // come over, which the status gives as 262.1 kB.
    EXPECT_EQ(previewSize(entry("limit", 16777216)), 16777216u);
    test::writeFile(remote / "over", std::string(16777217, 'a'));
    EXPECT_EQ(previewSize(entry("over", 16777217)), 262144u);
    EXPECT_EQ(statuses.back().first, "Previewing the first 262.1 kB of over");
    // A search hit carries no size: its size is asked first, and this one is small.
    EXPECT_EQ(previewSize(entry("[a]* notes", std::nullopt)), 5u);
}

TEST_F(RemotePreview, BinaryStartsPipesAndMissingFilesShowNothing) {
    std::string binary(20000000, 'a');
    binary[100] = '\0';
    test::writeFile(remote / "big.bin", binary);
    // The zero at offset 100 lies in the part that is read, so the file counts as binary. Nothing
    // is shown, and the status gives its full size.
    EXPECT_FALSE(preview(entry("big.bin", 20000000)));
    EXPECT_EQ(statuses.back().first,
              "big.bin is 20.0 MB of binary data \u2014 download it instead");

    ASSERT_EQ(::mkfifo((remote / "pipe").c_str(), 0644), 0);
    // The pipe is refused as not a regular file instead of being read.
    EXPECT_FALSE(preview(entry("pipe", 0)));
    EXPECT_EQ(statuses.back().first, "Preview failed: pipe is not a regular file");

    EXPECT_FALSE(preview(entry("missing", 3)));
    EXPECT_EQ(statuses.back().first.rfind("Preview failed: ", 0), 0u);

    FileEntry folder = entry("sub", std::nullopt);
    folder.kind = FileEntry::Kind::Case::directory;
    const auto before = statuses.size();
    // A folder is neither previewed nor reported: no status is added.
    previewer.preview(folder,
                      [](fs::path, PreviewContent) { ADD_FAILURE() << "a folder was previewed"; });
    EXPECT_EQ(statuses.size(), before);
}

TEST_F(RemotePreview, ShutdownRemovesThePreviewFolder) {
    test::writeFile(remote / "a.txt", "a");
    ASSERT_TRUE(preview(entry("a.txt", 1)));
    EXPECT_TRUE(fs::exists(local / "previews" / "a.txt"));
    previewer.shutdown();
    // shutdown removes the whole local previews folder, not just the files in it.
    EXPECT_FALSE(fs::exists(local / "previews"));
}

TEST(LocalPreview, ShowsTheFileItselfAndNeverOpensAPipe) {
    test::TempDir dir;
    test::writeFile(dir / "x.txt", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink("pipe", dir / "to-pipe");
    fs::create_symlink("x.txt", dir / "to-text");
    fs::create_symlink("missing", dir / "dangling");
    std::vector<std::string> statuses;
    // With no endpoint the previewer works locally. Its folder callback returns nothing, and the
    // path handed over keeps the name as listed: to-text, not x.txt.
    FilePreviewer previewer(std::nullopt,
                            {[&](const std::string& text, bool) { statuses.push_back(text); },
                             []() -> std::optional<fs::path> { return {}; }});
    // The file shown and its text, or the status line's text.
    auto preview = [&](const std::string& name, FileEntry::Kind kind) {
        FileEntry entry;
        entry.directoryPath = dir.path().string();
        entry.name = name;
        entry.kind = kind;
        statuses.clear();
        std::optional<std::pair<fs::path, std::string>> shown;
        previewer.preview(entry, [&](fs::path path, PreviewContent content) {
            shown.emplace(path, content.text);
        });
        test::runMainLoopUntil([&] { return shown || !statuses.empty(); });
        // Gives filename:text for a shown file, or otherwise the last status.
        return shown ? shown->first.filename().string() + ":" + shown->second : statuses.back();
    };
    const auto link = FileEntry::Kind::Case::symlink;
    EXPECT_EQ(preview("x.txt", FileEntry::Kind::Case::regular), "x.txt:x");
    EXPECT_EQ(preview("to-text", link), "to-text:x");
    // A link to a pipe lists as a link; opening what it leads to would wait for a writer.
    EXPECT_EQ(preview("to-pipe", link), "Preview failed: to-pipe is not a regular file");
    // A dangling link fails with its name, a colon and the error text.
    EXPECT_EQ(preview("dangling", link).rfind("Preview failed: dangling: ", 0), 0u);
    // Nor does the reading itself wait, should a pipe take a file's place.
    EXPECT_EQ(FilePreview::inspect(dir / "pipe").kind, Kind::none);
}

}  // namespace
}  // namespace quorvel
