/*
 * Checks remote file search. FileSearch picks a tool by running a probe script through a
 * HostToolRunner, parses the tool's output into at most 500 absolute paths and turns each path
 * into a bare FileEntry hit. HostSearch drives this from a query: it keeps the chosen tool, writes
 * the result note and fills a hit's details from a listing of its folder. The runners here are
 * stubs: one prints fixed text, and one runs scripts with the local shell after writing a warning
 * to standard error. The flow fixture puts fake plocate and find scripts first on PATH. Tests
 * there run the main loop until the search ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/files/FileSearch.h"
#include "core/files/HostSearch.h"
#include "core/files/LocalDirectoryLister.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/LocalToolRunner.h"
#include "support/MainLoopUntil.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Runs every script with /bin/sh on this computer, after a line on standard error as a
// connection warning would write it.
class NoisyRunner : public HostToolRunner {
  public:
    std::string displayName() const override { return "noisy"; }
    std::unique_ptr<HostToolRunner> clone() const override {
        return std::make_unique<NoisyRunner>(*this);
    }

  protected:
    Invocation scriptInvocation(const std::string& script) const override {
        // The warning goes to standard error before the script runs. Searches through this runner
        // show that such noise does not become a hit.
        return LocalToolRunner::invocation("echo 'Warning: connection noise' >&2\n" + script);
    }
};

// Answers every script with the same output.
class CannedRunner : public HostToolRunner {
  public:
    explicit CannedRunner(std::string output) : output_(std::move(output)) {}
    std::string displayName() const override { return "canned"; }
    std::unique_ptr<HostToolRunner> clone() const override {
        return std::make_unique<CannedRunner>(*this);
    }

  protected:
    Invocation scriptInvocation(const std::string&) const override {
        // printf with %s writes the text as it is, without reading escapes or adding a newline.
        return {"/usr/bin/printf", {"%s", output_}, std::nullopt};
    }

  private:
    std::string output_;
};

// Only the two output streams are set; the other fields keep their defaults.
CommandOutcome outcome(std::string out, std::string err = "") {
    CommandOutcome made;
    made.standardOutput = std::move(out);
    made.standardError = std::move(err);
    return made;
}

std::string pathLines(int count, const std::string& extra = "") {
    std::string lines = extra;
    // extra comes first, then one line per hit: pathLines(2, "x\n") gives "x\n/hit/0\n/hit/1\n".
    for (int i = 0; i < count; ++i) lines += "/hit/" + std::to_string(i) + "\n";
    return lines;
}

// What each tool gets, and the probe on every host shell: hostscripts_tests (ToolScripts).

TEST(FileSearch, ProbeAnswersFindUnlessItNamesATool) {
    // The answer, trimmed of surrounding space, must be exactly one known tool name. A capital
    // letter, an empty answer or a banner line before the name all fall back to find.
    const std::vector<std::pair<std::string, SearchBackend>> cases = {
        {"plocate\n", SearchBackend::plocate},
        {" spotlight \n", SearchBackend::spotlight},
        {"locate", SearchBackend::locate},
        {"Spotlight\n", SearchBackend::find},
        {"", SearchBackend::find},
        {"banner\nplocate\n", SearchBackend::find},
    };
    for (const auto& [output, backend] : cases)
        EXPECT_EQ(FileSearch::detectBackend(CannedRunner(output), {}), backend) << output;
    // The real probe on this computer names the tool found on its PATH.
    test::TempDir tools;
    test::ScopedEnvironment environment;
    environment.set("PATH", tools.path().string());
    // PATH holds only an empty folder, so the probe finds no tool. Once an executable plocate is
    // put there, it is chosen.
    EXPECT_EQ(FileSearch::detectBackend(LocalToolRunner(), {}), SearchBackend::find);
    std::ofstream(tools / "plocate") << "#!/bin/sh\n";
    fs::permissions(tools / "plocate", fs::perms::owner_all);
    EXPECT_EQ(FileSearch::detectBackend(LocalToolRunner(), {}), SearchBackend::plocate);
}

TEST(FileSearch, OutputKeepsAtMost500PathLines) {
    // 501 lines keep the first 500 and set truncated, while exactly 500 are kept whole without it.
    auto cut = FileSearch::parseOutput(outcome(pathLines(501)), SearchBackend::plocate);
    EXPECT_EQ(cut.paths.size(), 500u);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.paths.back(), "/hit/499");
    auto full = FileSearch::parseOutput(outcome(pathLines(500)), SearchBackend::plocate);
    EXPECT_EQ(full.paths.size(), 500u);
    EXPECT_FALSE(full.truncated);
    // Lines that do not start with a slash are dropped, including indented ones, relative paths,
    // blanks and the banner. Text on standard error alone does not fail locate.
    auto noisy = FileSearch::parseOutput(
        outcome(pathLines(2, "Welcome\n  /indented\nrelative/x\n\n"), "warning"),
        SearchBackend::locate);
    EXPECT_EQ(noisy.paths, (std::vector<std::string>{"/hit/0", "/hit/1"}));
    EXPECT_FALSE(noisy.truncated);
    // What an upload still stages is not found; a name that only looks alike is.
    auto staging = FileSearch::parseOutput(
        outcome("/srv/.quorvel-upload-a1b2c3d4e5f6/report.pdf\n/srv/.quorvel-upload-a1b2c3d4e5f6\n"
                "/srv/.quorvel-upload-a1b2c3d4e5f6-gone/0\n/srv/x.quorvel-upload-a1b2c3d4e5f6/r\n"
                "/srv/.quorvel-upload-mine/report.pdf\n"),
        SearchBackend::find);
    // The staging folder itself, a file inside it and the same name with -gone after it are all
    // dropped. Other text before the dot, or mine in place of the code, keeps the path.
    EXPECT_EQ(staging.paths, (std::vector<std::string>{"/srv/x.quorvel-upload-a1b2c3d4e5f6/r",
                                                       "/srv/.quorvel-upload-mine/report.pdf"}));

    // Empty output with text on standard error makes plocate throw IndexUnavailable. find with the
    // same outcome just returns no paths.
    EXPECT_THROW(FileSearch::parseOutput(outcome("", "ssh: lost"), SearchBackend::plocate),
                 FileSearch::IndexUnavailable);
    EXPECT_TRUE(
        FileSearch::parseOutput(outcome("", "find: denied"), SearchBackend::find).paths.empty());
    EXPECT_TRUE(FileSearch::parseOutput(outcome(""), SearchBackend::locate).paths.empty());

    // NUL-ended hits keep a line break inside a name.
    const std::string nulEnded("/srv/a\nb\0/srv/c\0relative\0", 25);
    EXPECT_EQ(FileSearch::parseOutput(outcome(nulEnded), SearchBackend::plocate).paths,
              (std::vector<std::string>{"/srv/a\nb", "/srv/c"}));
    // A blank query runs nothing, even through a runner that could not run.
    EXPECT_EQ(FileSearch::run(" \n\t", SearchBackend::spotlight, CannedRunner("/x\n"), {}),
              (FileSearch::Result{{}, SearchBackend::spotlight, false}));
}

TEST(FileSearch, HitEntriesSplitFolderAndName) {
    // The folder is what comes before the last name, with trailing and doubled slashes dropped; a
    // top-level file gets / as its folder. A hit is regular and carries no permissions, size, time
    // or link count until its details are loaded.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/etc/hosts", "/etc", "hosts"},
        {"/vmlinuz", "/", "vmlinuz"},
        {"/a/b/", "/a", "b"},
        {"/a//b", "/a", "b"},
        {"/srv/my file's", "/srv", "my file's"},
    };
    for (const auto& [path, folder, name] : cases) {
        const auto hit = FileSearch::hitEntry(path);
        EXPECT_EQ(hit.directoryPath, folder) << path;
        EXPECT_EQ(hit.name, name) << path;
        EXPECT_TRUE(hit.kind.isRegular());
        EXPECT_TRUE(hit.permissions.empty());
        EXPECT_FALSE(hit.size || hit.modified || hit.linkCount);
    }
    EXPECT_EQ(FileSearch::backendDescription(SearchBackend::plocate),
              "via plocate \u2014 from an index, usually rebuilt daily");
    EXPECT_EQ(FileSearch::backendDescription(SearchBackend::spotlight), "via Spotlight");
    EXPECT_EQ(FileSearch::backendDescription(SearchBackend::find), "by scanning the filesystem");
}

TEST(HostSearch, NothingRunsOnceTheTabIsGone) {
    HostSearch search{[] { return std::unique_ptr<HostToolRunner>(); },
                      [] { return std::unique_ptr<DirectoryLister>(); }};
    search.setSearchQuery("x");
    search.submitSearch();
    EXPECT_FALSE(search.isSearching());
    EXPECT_FALSE(search.searchResults());
}

TEST(HostSearch, NotesCountTheHits) {
    const std::vector<std::string> one = {"/etc/nginx.conf"};
    // The note gives the count with match or matches, or No matches. The query appears in curly
    // quotes, followed by the backend description after a dash.
    EXPECT_EQ(HostSearch::makeSearchNote(one, false, SearchBackend::plocate, "nginx.conf"),
              "1 match for \u201Cnginx.conf\u201D \u2014 via plocate \u2014 from an index, "
              "usually rebuilt daily");
    EXPECT_EQ(HostSearch::makeSearchNote({}, false, SearchBackend::find, "core"),
              "No matches for \u201Ccore\u201D \u2014 by scanning the filesystem");
    // Truncated says First 500 though only two paths are passed, so the number comes from the
    // limit, not the list.
    EXPECT_EQ(HostSearch::makeSearchNote({"/a", "/b"}, true, SearchBackend::spotlight, "log"),
              "First 500 matches for \u201Clog\u201D \u2014 via Spotlight");
    EXPECT_EQ(HostSearch::makeSearchNote({"/a", "/b"}, false, SearchBackend::spotlight, "log"),
              "2 matches for \u201Clog\u201D \u2014 via Spotlight");
}

// Fake search tools first on PATH: plocate prints what its file holds; find one hit.
class HostSearchFlow : public ::testing::Test {
  protected:
    HostSearchFlow() {
        // plocate prints whatever plocate-output holds, which starts empty, and find prints one
        // fixed path. bin goes before the inherited PATH so these scripts are found first.
        const auto bin = dir / "bin";
        fs::create_directories(bin);
        tool(bin / "plocate", "cat '" + (dir / "plocate-output").string() + "'");
        tool(bin / "find", "echo /found/by-find");
        std::ofstream(dir / "plocate-output");
        environment.set("PATH", bin.string() + ":" + std::getenv("PATH"));
    }
    static void tool(const fs::path& path, const std::string& body) {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms(0755));
    }
    void plocatePrints(const std::string& text) { std::ofstream(dir / "plocate-output") << text; }
    bool finished() {
        // Runs the main loop until the search ends; callers assert the result so that a search
        // that never ends fails the test.
        return test::runMainLoopUntil([this] { return !search.isSearching(); });
    }

    test::TempDir dir;
    test::ScopedEnvironment environment;
    HostSearch search{[] { return std::make_unique<NoisyRunner>(); },
                      [] { return std::make_unique<LocalDirectoryLister>(); }};
};

TEST_F(HostSearchFlow, AnIndexThatFailsFallsBackToFindForGood) {
    search.setSearchQuery("  report  ");
    search.submitSearch();
    EXPECT_TRUE(search.isSearching());
    // plocate prints nothing while the runner writes its warning to standard error, so the index
    // counts as unavailable, as in parseOutput. The search falls back to find and caches it.
    ASSERT_TRUE(finished());
    EXPECT_EQ(search.cachedBackend(), SearchBackend::find);
    ASSERT_TRUE(search.searchResults());
    ASSERT_EQ(search.searchResults()->size(), 1u);
    EXPECT_EQ(search.searchResults()->front().id(), "/found/by-find");
    // The note shows the query trimmed, while searchQuery keeps the spaces as typed.
    EXPECT_EQ(search.searchNote(),
              "1 match for \u201Creport\u201D \u2014 by scanning the filesystem");
    EXPECT_EQ(search.searchQuery(), "  report  ");
    // With find cached, there is nothing more thorough to offer.
    EXPECT_FALSE(search.canSearchExhaustively());

    plocatePrints(pathLines(3));
    search.submitSearch();
    ASSERT_TRUE(finished());
    EXPECT_EQ(search.searchResults()->size(), 1u);  // find again: the index is not retried
}

TEST_F(HostSearchFlow, ALineBreakInAHitStaysInItsName) {
    plocatePrints(std::string("/srv/a\nb\0/srv/c\0", 16));
    search.setSearchQuery("a");
    search.submitSearch();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(search.searchResults());
    std::vector<std::string> ids;
    for (const auto& hit : *search.searchResults()) ids.push_back(hit.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"/srv/a\nb", "/srv/c"}));
}

TEST_F(HostSearchFlow, IndexHitsAreCutAndOfferAnExhaustiveSearch) {
    // 600 index hits are cut to 500, and plocate stays cached. A truncated index result offers the
    // exhaustive search.
    plocatePrints(pathLines(600));
    search.setSearchQuery("x");
    search.submitSearch();
    ASSERT_TRUE(finished());
    EXPECT_EQ(search.cachedBackend(), SearchBackend::plocate);
    EXPECT_EQ(search.searchResults()->size(), 500u);
    EXPECT_EQ(search.searchNote(),
              "First 500 matches for \u201Cx\u201D \u2014 via plocate "
              "\u2014 from an index, usually rebuilt daily");
    EXPECT_TRUE(search.canSearchExhaustively());

    search.searchExhaustively();
    // The note is cleared at once, but the old hits stay until find's one hit replaces them, and
    // the cached backend is still plocate.
    EXPECT_FALSE(search.searchNote());
    EXPECT_EQ(search.searchResults()->size(), 500u);  // earlier hits stay while it runs
    ASSERT_TRUE(finished());
    EXPECT_EQ(search.searchResults()->size(), 1u);
    EXPECT_EQ(search.cachedBackend(), SearchBackend::plocate);
    EXPECT_TRUE(search.canSearchExhaustively());

    search.setSearchQuery(" ");
    search.submitSearch();
    EXPECT_FALSE(search.searchResults());
    EXPECT_FALSE(search.searchNote());
    // A blank query clears results and note, and is stored trimmed to empty.
    EXPECT_EQ(search.searchQuery(), "");
}

TEST_F(HostSearchFlow, AStoppedOrReplacedSearchNeverShowsItsHits) {
    std::set<std::string> shown;
    // Collects every hit id present at each change signal, so a hit from a stopped or replaced
    // search would be caught here.
    auto watching = search.signal_changed().connect([&] {
        if (search.searchResults())
            for (const auto& hit : *search.searchResults()) shown.insert(hit.id());
    });
    plocatePrints(pathLines(2));
    search.runSearch("first", SearchBackend::plocate);
    search.stopSearch();
    EXPECT_FALSE(search.isSearching());
    EXPECT_FALSE(search.searchResults());
    EXPECT_FALSE(search.searchNote());

    search.runSearch("first", SearchBackend::plocate);
    // The second search starts while the first still runs and replaces it.
    search.runSearch("second", SearchBackend::find);
    ASSERT_TRUE(finished());
    EXPECT_EQ(search.searchResults()->front().id(), "/found/by-find");
    // The last search's hits came after those of the stopped and replaced ones.
    EXPECT_EQ(shown, std::set<std::string>{"/found/by-find"});
    EXPECT_FALSE(search.cachedBackend());  // a forced tool leaves the cache alone
}

TEST_F(HostSearchFlow, HitDetailsComeFromAListingOfTheHitsFolder) {
    std::ofstream(dir / "found.txt") << "12345";
    // found.txt holds five bytes; gone.txt is named by plocate but never created.
    plocatePrints((dir / "found.txt").string() + "\n" + (dir / "gone.txt").string() + "\n");
    search.runSearch("found", SearchBackend::plocate);
    ASSERT_TRUE(finished());
    const auto hit = search.searchResults()->front();
    // The hit's folder is listed and the matching entry's details are copied into the stored hit.
    // The test waits for its permissions to fill in.
    Task details = search.loadSearchHitDetails(hit);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !search.searchResults()->front().permissions.empty(); }));
    const auto filled = search.searchResults()->front();
    EXPECT_EQ(filled.id(), hit.id());
    EXPECT_EQ(filled.size, 5);
    // A hit that no longer exists keeps its empty details.
    const auto gone = (*search.searchResults())[1];
    Task none = search.loadSearchHitDetails(gone);
    // A later listing of the same folder ends after the one for the gone hit.
    bool listedAgain = false;
    Task again = LocalDirectoryLister().listAsync(
        gone.directoryPath, [&](DirectoryListing) { listedAgain = true; },
        [](std::exception_ptr) { FAIL(); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return listedAgain; }));
    // The later listing has finished, so the one for gone.txt has too, and it left the hit's
    // details empty.
    EXPECT_TRUE((*search.searchResults())[1].permissions.empty());
}

}  // namespace
}  // namespace quorvel
