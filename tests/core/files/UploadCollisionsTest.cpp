/*
 * Exercises upload name-collision handling against a real SSH test server. UploadCollisions::find
 * probes the host folder in one remote run. ask turns each collision into a question through an
 * alert callback, and plan turns the answers into staged items for StagedUpload::upload;
 * UploadCollisions::upload chains these steps itself. The fixture rebuilds the same host and local
 * names before each test and removes the host folder afterwards, so every test starts from the
 * same collisions. The last tests cover quoting in the probe script, parsing its output, and how
 * odd characters show in a question.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/UploadCollisions.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/util/ErrorDescription.h"
#include "support/HostProgram.h"
#include "support/HostShell.h"
#include "support/MainLoopUntil.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Choice = UploadCollisions::Choice;

// Drops into a folder of the test server that already holds some of the names.
class UploadCollisionsTest : public ::testing::Test {
  protected:
    UploadCollisionsTest() {
        // Cleared first so leftovers from an earlier test or an aborted run add no collisions of
        // their own.
        fs::remove_all(remote);
        fs::create_directories(remote / "pics");
        test::writeFile(remote / "a.txt", "host a");
        // With both "a.txt" and "a (1).txt" taken, Keep Both has to move on to the next free
        // number.
        test::writeFile(remote / "a (1).txt", "host a 1");
        // The apostrophe makes the probe script quote names instead of pasting them into shell
        // code.
        test::writeFile(remote / "it's odd", "host odd");
        fs::create_directory(local / "pics");
        test::writeFile(local / "a.txt", "new a");
        test::writeFile(local / "b.txt", "new b");
        test::writeFile(local / "it's odd", "new odd");
    }
    ~UploadCollisionsTest() override { fs::remove_all(remote); }

    // Waits until no hidden item of an upload is left: replaced items go after the answer.
    bool hiddenGone() {
        // Returns false if the wait ends while any entry named with the ".quorvel" prefix is still
        // in the host folder.
        test::TreeWatch changes(remote);
        return changes.waitUntil([&] {
            for (const auto& item : fs::directory_iterator(remote))
                if (item.path().filename().string().starts_with(".quorvel")) return false;
            return true;
        });
    }

    RemoteEndpoint endpoint() {
        return {sshd.user(), sshd.host(), sshd.port(), {"-o", "BatchMode=yes"}};
    }
    // The host folder plus a fresh staging name from StagedUpload::stagingName().
    StagedUpload::Place place() { return {remote.string(), StagedUpload::stagingName()}; }
    std::unique_ptr<HostToolRunner> runner() {
        // Uses the same extra ssh arguments as endpoint(), so the probe and the copy reach the
        // server the same way.
        return std::make_unique<RemoteToolRunner>(sshd.destination(), sshd.port(),
                                                  endpoint().extraSSHArguments);
    }
    // Answers the questions in turn with these buttons, ticking "Apply to all" where asked.
    std::function<void(AlertText, AlertCompletion)> answering(
        std::vector<std::pair<int, bool>> answers) {
        // The pair used is the one at the count of questions already asked, so the n-th question
        // gets the n-th answer; at() throws if more questions come than answers were given. The
        // box is ticked only when the question has one.
        return [this, answers](AlertText text, AlertCompletion done) {
            const auto [button, all] = answers.at(questions.size());
            questions.push_back(text);
            if (text.checked) *text.checked = all;
            done(button);
        };
    }

    test::SshdFixture& sshd = test::SshdFixture::shared();
    fs::path remote = sshd.scratch() / "drops";
    test::TempDir local;
    // Every question asked, in order; tests that loop clear it for each round.
    std::vector<AlertText> questions;
};

TEST_F(UploadCollisionsTest, TakenNamesAreFoundInOneRunAndAnsweredOneByOneOrForAll) {
    const auto items = UploadCollisions::itemsFor(
        {local / "a.txt", local / "b.txt", local / "pics", local / "it's odd"});
    const auto collisions = UploadCollisions::find(*runner(), items, remote.string(), {});
    // Three rather than four because b.txt has no host counterpart.
    ASSERT_EQ(collisions.size(), 3u);
    EXPECT_TRUE(collisions[1].standing.starts_with("folder:")) << collisions[1].standing;
    // The first field indexes items, so 1 (b.txt) is absent. For a.txt the second field is 2 while
    // "a.txt" and "a (1).txt" are taken, matching the "a (2).txt" planned below.
    EXPECT_EQ(collisions, (std::vector<UploadCollisions::Collision>{
                              {0, 2, "file"}, {2, 1, collisions[1].standing}, {3, 1, "file"}}));

    std::optional<std::vector<Choice>> choices;
    // Keep Both (button 1) for a.txt, then Skip (button 2) with Apply to all for pics, which also
    // settles "it's odd", so only two questions are asked for three collisions.
    UploadCollisions::ask(items, collisions, "drops", answering({{1, false}, {2, true}}),
                          [&](std::vector<Choice> chosen) { choices = chosen; });
    ASSERT_TRUE(choices);
    EXPECT_EQ(*choices, (std::vector<Choice>{Choice::keepBoth, Choice::skip, Choice::skip}));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].message, "Replace \u201Ca.txt\u201D?");
    EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"Replace", "Keep Both", "Skip"}));
    EXPECT_EQ(questions[0].checkLabel, "Apply to all");

    // Skipped items drop out of the plan, and b.txt, which collided with nothing, keeps its name.
    const auto planned = UploadCollisions::plan(items, collisions, *choices);
    EXPECT_EQ(planned, (std::vector<StagedUpload::Item>{{local / "a.txt", "a (2).txt"},
                                                        {local / "b.txt", "b.txt"}}));
    StagedUpload::upload(endpoint(), planned, place(), {});
    EXPECT_EQ(test::readFile(remote / "a.txt"), "host a");
    EXPECT_EQ(test::readFile(remote / "a (1).txt"), "host a 1");
    EXPECT_EQ(test::readFile(remote / "a (2).txt"), "new a");
    EXPECT_EQ(test::readFile(remote / "b.txt"), "new b");
    EXPECT_EQ(test::readFile(remote / "it's odd"), "host odd");
    // pics was skipped, so the host folder stays empty even though a local pics exists.
    EXPECT_TRUE(fs::is_empty(remote / "pics"));
}

// The whole drop: a lone collision asks without "Apply to all"; Skip copies nothing and
// Replace overwrites only after the answer.
TEST_F(UploadCollisionsTest, NothingIsReplacedBeforeTheAnswer) {
    // Button 2 is Skip, -1 matches none of the three buttons, and 0 is Replace; only Replace
    // copies anything and overwrites.
    for (const auto& [button, expected] :
         std::vector<std::pair<int, std::string>>{{2, "host a"}, {-1, "host a"}, {0, "new a"}}) {
        questions.clear();
        std::optional<bool> copied;
        // The returned task is held in a local while the main loop runs until the done callback
        // reports.
        auto task = UploadCollisions::upload(
            runner(), endpoint(), {local / "a.txt"}, place(), "drops",
            std::make_shared<StagedUpload::Progress>(), {},
            {answering({{button, false}}),
             [&](bool anything) { copied = anything; },
             [&](std::exception_ptr) { ADD_FAILURE() << "the upload failed"; },
             {}});
        ASSERT_TRUE(test::runMainLoopUntil([&] { return copied.has_value(); })) << button;
        EXPECT_EQ(*copied, button == 0);
        ASSERT_EQ(questions.size(), 1u);
        // A lone collision offers no Apply to all box.
        EXPECT_TRUE(questions[0].checkLabel.empty());
        EXPECT_EQ(test::readFile(remote / "a.txt"), expected) << button;
    }
}

// Replace does what it says: a folder replaced by a folder keeps none of its old contents,
// and a file and a folder replace each other.
TEST_F(UploadCollisionsTest, ReplaceRemovesTheOldItemWhateverItsKind) {
    // Three kinds of replacement: a folder over a folder, a file over a folder, and a folder over
    // a file.
    test::writeFile(remote / "pics" / "old.jpg", "old");
    test::writeFile(local / "pics" / "new.jpg", "new");
    fs::create_directories(remote / "notes" / "inner");
    test::writeFile(local / "notes", "new notes");
    test::writeFile(remote / "data", "old data");
    fs::create_directory(local / "data");
    test::writeFile(local / "data" / "inside", "new inside");

    std::optional<bool> copied;
    // Replace with Apply to all ticked, so the three collisions take a single question.
    auto task = UploadCollisions::upload(
        runner(), endpoint(), {local / "pics", local / "notes", local / "data"}, place(), "drops",
        std::make_shared<StagedUpload::Progress>(), {},
        {answering({{0, true}}),
         [&](bool anything) { copied = anything; },
         [&](std::exception_ptr error) { ADD_FAILURE() << errorDescription(error); },
         {}});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return copied.has_value(); }));
    EXPECT_TRUE(*copied);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(fs::exists(remote / "pics" / "old.jpg"));
    EXPECT_EQ(test::readFile(remote / "pics" / "new.jpg"), "new");
    EXPECT_EQ(test::readFile(remote / "notes"), "new notes");
    EXPECT_EQ(test::readFile(remote / "data" / "inside"), "new inside");
    // The fixture's other names are not part of this upload and must not be touched.
    EXPECT_EQ(test::readFile(remote / "a.txt"), "host a") << "only what was replaced goes";
    // Hidden staging items must be cleaned up once the swaps are done.
    EXPECT_TRUE(hiddenGone());
}

// A replaced file arrives whole under a hidden name and is renamed over the old one, keeping
// its mode; a replaced folder is swapped with the old one (see above).
TEST_F(UploadCollisionsTest, ReplacedFilesAreSwappedInWholeWithTheirMode) {
    // A mode the local copy would not have, so the check below shows where the new file's mode
    // came from.
    fs::permissions(remote / "a.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto items =
        UploadCollisions::itemsFor({local / "a.txt", local / "pics", local / "b.txt"});
    const auto collisions = UploadCollisions::find(*runner(), items, remote.string(), {});
    ASSERT_EQ(collisions.size(), 2u);
    // Choices run parallel to the two collisions, a.txt and pics.
    const auto planned =
        UploadCollisions::plan(items, collisions, {Choice::replace, Choice::replace});
    using Replaces = StagedUpload::Replaces;
    // Replaced items carry Replaces::anything and the standing that find recorded, for the placing
    // to check against later; b.txt stays a plain item.
    EXPECT_EQ(planned, (std::vector<StagedUpload::Item>{
                           {local / "a.txt", "a.txt", Replaces::anything, "file"},
                           {local / "pics", "pics", Replaces::anything, collisions[1].standing},
                           {local / "b.txt", "b.txt"}}));
    StagedUpload::upload(endpoint(), planned, place(), {});
    EXPECT_EQ(test::readFile(remote / "a.txt"), "new a");
    // The new content keeps the old host file's mode, not the local file's.
    EXPECT_EQ(fs::status(remote / "a.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(hiddenGone());
}

// The old fault: a Replace answered for a file replaced a folder that took the file's name
// while the upload was on its way, and removed it with what it held. What stands under the
// name when the placing begins must be what the user chose to replace: a file for a file, the
// very folder for a folder; otherwise it stays, and the user hears why. The host holds as the
// placing begins, while the name changes hands.
TEST_F(UploadCollisionsTest, AReplaceReplacesOnlyWhatTheQuestionWasAbout) {
    test::writeFile(local / "tgt.bin", "new file");
    fs::create_directories(local / "proj");
    test::writeFile(local / "proj" / "new.txt", "new");
    // before builds the host item that find will see, meanwhile changes it after the question is
    // answered, and replaced says whether the Replace should still go through.
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> before;
        // What happens on the host while the upload is on its way.
        std::function<void(const fs::path&)> meanwhile;
        bool replaced;
    };
    // Whatever stands is swapped for a new folder holding precious.txt, which must survive the
    // upload.
    const auto precious = [](const fs::path& at) {
        fs::remove_all(at);
        fs::create_directories(at);
        test::writeFile(at / "precious.txt", "precious");
    };
    const auto oldFolder = [](const fs::path& at) {
        fs::create_directories(at);
        test::writeFile(at / "old.txt", "old");
    };
    // Only a file that is still a file, or the same folder still standing, gets replaced. A folder
    // made anew under the name is kept, so the check must tell one folder from another, not just
    // compare kinds.
    const std::vector<Case> cases = {
        {"a file that became a folder", "tgt.bin",
         [](const fs::path& at) { test::writeFile(at, "host file, 19 bytes"); }, precious, false},
        {"a folder made anew", "proj", oldFolder, precious, false},
        {"a folder that became a file", "proj", oldFolder,
         [](const fs::path& at) {
             fs::remove_all(at);
             test::writeFile(at, "a file now");
         },
         false},
        {"a file written anew", "tgt.bin",
         [](const fs::path& at) { test::writeFile(at, "host file, 19 bytes"); },
         [](const fs::path& at) {
             fs::remove(at);
             test::writeFile(at, "another file");
         },
         true},
        {"the same folder with more in it", "proj", oldFolder,
         [](const fs::path& at) { test::writeFile(at / "more.txt", "more"); }, true},
    };
    const auto held = sshd.scratch() / "mkdir-held";
    const auto release = sshd.scratch() / "mkdir-release";
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove_all(remote / each.name);
        each.before(remote / each.name);
        // Old markers are removed so the wait below cannot end on the previous case's file.
        fs::remove(held);
        fs::remove(release);
        // The placing's first step: it claims the hidden folder.
        test::HostProgram mkdir(sshd, "mkdir",
                                test::HostProgram::heldBody("mkdir", "*/placing", held, release));
        questions.clear();
        std::optional<bool> copied;
        std::optional<std::string> failed;
        auto task = UploadCollisions::upload(
            runner(), endpoint(), {local / each.name}, place(), "drops",
            std::make_shared<StagedUpload::Progress>(), {},
            {answering({{0, false}}),
             [&](bool anything) { copied = anything; },
             [&](std::exception_ptr error) { failed = errorDescription(error); },
             {}});
        test::TreeWatch changes(sshd.scratch());
        // Once held exists, the answer is in and the placing has paused, so the change below lands
        // after the question and before the name changes hands.
        ASSERT_TRUE(changes.runMainLoopUntil([&] { return fs::exists(held); }));
        each.meanwhile(remote / each.name);
        // Lets the paused mkdir go on.
        test::writeFile(release, "");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return copied || failed; }));
        ASSERT_EQ(questions.size(), 1u);
        if (each.replaced) {
            EXPECT_TRUE(copied) << failed.value_or("");
            EXPECT_FALSE(fs::exists(remote / each.name / "old.txt"));
            EXPECT_EQ(
                test::readFile(fs::is_directory(remote / each.name) ? remote / each.name / "new.txt"
                                                                    : remote / each.name),
                fs::is_directory(remote / each.name) ? "new" : "new file");
        } else {
            // The refusal names the item in curly quotes and explains that the host item was kept.
            EXPECT_EQ(failed, "\u201C" + each.name +
                                  "\u201D changed on the host after you chose to replace it, so it "
                                  "was kept and the new one was not put in place.");
            // Cases that end with precious.txt must still hold it; the one whose folder became a
            // file must still hold that file.
            if (fs::is_directory(remote / each.name) &&
                fs::exists(remote / each.name / "precious.txt"))
                EXPECT_EQ(test::readFile(remote / each.name / "precious.txt"), "precious");
            else
                EXPECT_EQ(test::readFile(remote / each.name), "a file now");
        }
        // Hidden items are cleaned up whether or not the placing was refused.
        EXPECT_TRUE(hiddenGone());
    }
}

// A name reaches the host as it is, never as code, and "~/" is the home folder there.
TEST(UploadCollisionsProbe, NamesAreQuotedAndTheHomeFolderExpands) {
    // Command substitution and single quotes: run as code, this name would create a "pwned" file.
    const std::string name = "$(touch pwned) 'q'.tar.gz";
    test::TempDir home;
    fs::create_directories(home / "in box");
    test::writeFile(home / "in box" / name, "taken");
    const std::vector<UploadCollisions::Item> items = {{"/l/x", name, false}};
    // The probe script runs under dash in the temporary home, so "~/in box" has to reach home /
    // "in box".
    const auto result = test::runOnHost(
        {"dash", ""}, test::sentAsRun(UploadCollisions::probeScript(items, "~/in box")),
        {home.path(), {}, true});
    // Item 0 found as a file, and neither "pwned" below shows the name was ever run.
    EXPECT_EQ(result.standardOutput, "0 1 file\n") << result.standardError;
    EXPECT_FALSE(fs::exists(home / "pwned"));
    EXPECT_FALSE(fs::exists(home / "in box/pwned"));
    // With three items, "7 1 file" is out of range and "x" is malformed, so both are dropped. "2
    // 1" is kept with an empty standing, and the remaining lines keep their order.
    EXPECT_EQ(
        UploadCollisions::parse("0 2 file\n7 1 file\nx\n2 1\n1 3 folder:12\n", 3),
        (std::vector<UploadCollisions::Collision>{{0, 2, "file"}, {2, 1}, {1, 3, "folder:12"}}));
}

TEST(UploadCollisionsQuestion, NamesShowTheirInvisibleCharactersAsStandIns) {
    // The invisible right-to-left override must show as its code point in angle brackets, and the
    // newline in the place label as a visible symbol, so neither can disguise the name.
    const auto text = UploadCollisions::question("rtl\u202Eabc.txt", "web:/in\nbox", false, {});
    EXPECT_EQ(text.message, "Replace \u201Crtl\u27e8U+202E\u27e9abc.txt\u201D?");
    EXPECT_NE(text.informativeText.find("\u201Cweb:/in\u240Abox\u201D"), std::string::npos)
        << text.informativeText;
}

}  // namespace
}  // namespace quorvel
