/*
 * Checks how store save failures reach the user. A container on a temporary file has a presenter
 * watching its main context. A second connection to the same file renames the Snippet table, so
 * the autosave of a new snippet fails. One alert is expected per failure streak, then a silent
 * retry, then a quit question whose Return and Escape both cancel. Once the table is back,
 * quitting goes ahead at once with the changes written.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include "UiHarness.h"
#include "core/store/ModelContainer.h"
#include "core/store/Persistence.h"
#include "platform/SqliteDatabase.h"
#include "support/TempDir.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/DataProblemPresenter.h"

namespace quorvel {
namespace {

using test::findAlert;
using test::waitUntil;

constexpr const char* kFailedHeading = "Changes Could Not Be Saved";
constexpr const char* kQuitHeading = "Some Changes Could Not Be Saved";

TEST(DataProblems, AFailingStoreIsShownOnceAndQuittingAsksBeforeLosingChanges) {
    test::TempDir dir;
    auto file = dir / "Quorvel.store";
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    DataProblemPresenter presenter(test::sharedDelegate().application(), context, nullptr, [] {});
    int failures = 0;
    // Counts the failed autosaves, to see the save retried after the alert.
    context.signal_autosave_failed().connect([&](const StoreError&) { ++failures; });
    // A second connection on the same file changes the schema under the container.
    SqliteDatabase other(file, SqliteDatabase::OpenMode::existing);

    context.insert(std::make_shared<Snippet>("Disk", "df -h", ""));
    // The snippet is already pending, so the next autosave fails with no such table: Snippet.
    other.execute("ALTER TABLE Snippet RENAME TO Hidden");
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = findAlert(kFailedHeading)) != nullptr; }));
    EXPECT_NE(std::string(adw_message_dialog_get_body(alert)).find("no such table: Snippet"),
              std::string::npos);
    test::answerAlert(alert, "0");
    // A second failure after the answer must not bring the alert back.
    ASSERT_TRUE(waitUntil([&] { return failures >= 2; })) << "the save is retried";
    EXPECT_EQ(findAlert(kFailedHeading), nullptr) << "told once per failure streak";

    bool quit = false;
    presenter.confirmQuit([&] { quit = true; });
    ASSERT_TRUE(waitUntil([&] { return (alert = findAlert(kQuitHeading)) != nullptr; }));
    // Losing data is never what Return or Escape does.
    EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "cancel");
    EXPECT_STREQ(adw_message_dialog_get_close_response(alert), "cancel");
    EXPECT_STREQ(adw_message_dialog_get_response_label(alert, "quit"), "Quit Anyway");
    test::answerAlert(alert, "cancel");
    // The answer is handled before the alert goes.
    ASSERT_TRUE(waitUntil([&] { return findAlert(kQuitHeading) == nullptr; }));
    EXPECT_FALSE(quit);
    // The snippet is still unsaved after cancel.
    EXPECT_TRUE(context.hasChanges());

    other.execute("ALTER TABLE Hidden RENAME TO Snippet");
    presenter.confirmQuit([&] { quit = true; });
    // No wait here: the call writes the changes and quits without asking.
    EXPECT_TRUE(quit) << "once the changes are written, quitting asks nothing";
    EXPECT_FALSE(context.hasChanges());
}

}  // namespace
}  // namespace quorvel
