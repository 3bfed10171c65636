/*
 * Tests what happens when another container or a raw SQLite connection works on the same store
 * file. The cases cover saves that merge field by field, deletions that stay deleted, rows
 * renumbered when taken meanwhile, locks that are waited out or reported, and failed autosaves
 * that are retried. host builds hosts, storedText reads a column back from disk, pumpUntil drives
 * the GLib loop until a condition holds or the wait limit passes, and answerAtQuit turns
 * checkBeforeQuit's callback into a value. LockHolder keeps an exclusive transaction open on its
 * own thread. The last tests cover the damaged-settings notice and absolute folder locations
 * without HOME.
 */
#include <glib.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "core/store/DataProblemNotices.h"
#include "core/store/ModelContainer.h"
#include "core/store/Persistence.h"
#include "platform/SqliteDatabase.h"
#include "platform/UserDefaults.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// The hostname is derived from the name, so host("web") gets "web.example.net". The group, when
// one is given, is moved into the last constructor argument.
std::shared_ptr<SSHHost> host(const std::string& name, std::shared_ptr<HostGroup> group = nullptr) {
    return std::make_shared<SSHHost>(name, name + ".example.net", std::nullopt, 22, "",
                                     std::move(group));
}

// Reads through a fresh connection, so the result is what is on disk and not what a context holds
// in memory. It returns nullopt when no row has the given id.
std::optional<std::string> storedText(const std::filesystem::path& file, const std::string& sql,
                                      std::int64_t row) {
    SqliteDatabase reader(file, SqliteDatabase::OpenMode::existing);
    auto query = reader.prepare(sql);
    query.bind(1, row);
    if (!query.step()) return std::nullopt;
    return query.optionalText(0);
}

// Runs the main loop until done() holds or the tests' wait limit passes.
template <class Done>
bool pumpUntil(Done done) {
    // The deadline is fixed once, so the wait limit covers the whole call and does not restart
    // with each loop pass.
    auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
    // Wakes the loop now and then, so the time limit holds when nothing else is due.
    guint wake = g_timeout_add(
        50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // A TRUE argument lets the iteration block until some source is due. done() is checked before
    // every pass, so a condition that already holds returns without running the loop at all.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    // Removes the wake timer so it does not keep firing during later tests that pump the same
    // default context.
    g_source_remove(wake);
    // done() is evaluated again instead of trusting the loop's exit, so a condition met at the
    // deadline still counts as success.
    return done();
}

// What quitting would ask, once the check has its answer.
std::optional<AlertText> answerAtQuit(DataProblemNotices& notices) {
    // The outer optional records whether the callback ran. The inner one is the alert itself,
    // where nullopt means quitting needs no question.
    std::optional<std::optional<AlertText>> answer;
    notices.checkBeforeQuit([&](std::optional<AlertText> alert) { answer = std::move(alert); });
    if (!pumpUntil([&] { return answer.has_value(); }))
        ADD_FAILURE() << "quitting was not answered";
    // After a timeout the failure is already recorded, and nullopt is returned so the caller can
    // go on.
    return answer.value_or(std::nullopt);
}

// Each test gets a fresh temporary folder. The store path sits one folder below it, inside
// "Quorvel".
class StoreSharingTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::filesystem::path file = dir / "Quorvel" / "Quorvel.store";
};

// Two instances that do not know of each other (different session buses) on one store.
TEST_F(StoreSharingTest, TwoInstancesOnOneStoreLoseNothing) {
    // Autosave is turned off on both contexts so that saves happen only where the test calls
    // save().
    auto first = makeModelContainer(file);
    auto& a = first->mainContext();
    a.setAutosaveEnabled(false);
    auto prod = std::make_shared<HostGroup>("Prod");
    a.insert(prod);
    a.insert(host("edited-by-b"));
    a.save();
    // The second container opens only after the first save, so it loads Prod and edited-by-b as
    // they were written then.
    auto second = makeModelContainer(file);
    auto& b = second->mainContext();
    b.setAutosaveEnabled(false);
    // These are b's own copies. They stay in b's memory after a deletes the rows they came from.
    auto staleProd = b.fetchAll<HostGroup>().front();
    auto staleHost = b.fetchAll<SSHHost>().front();

    auto fromA = host("from-a");
    auto fromB = host("from-b");
    a.insert(fromA);
    b.insert(fromB);
    // Both inserts happen before either context saves, yet the two new hosts must not get the same
    // id.
    EXPECT_NE(fromA->id(), fromB->id());
    a.save();
    ASSERT_NO_THROW(b.save());

    // The first deletes a group and a host; the second, not knowing, still uses both.
    a.remove(prod);
    // a deletes its own instance, looked up by the id of b's copy, because both copies refer to
    // the same row.
    a.remove(a.model<SSHHost>(staleHost->id()));
    a.save();
    // b now edits two objects that a deleted, without having reloaded.
    fromB->setGroup(staleProd);
    staleHost->setNotes("kept");
    ASSERT_NO_THROW(b.save());

    // Both containers are closed first, so the reopened one sees only what reached the file.
    first.reset();
    second.reset();
    auto reopened = makeModelContainer(file);
    auto& context = reopened->mainContext();
    std::vector<std::string> names;
    for (const auto& h : context.fetchAll<SSHHost>()) names.push_back(h->name());
    // edited-by-b is expected to be back because b changed its notes, and Prod because b assigned
    // it to from-b.
    EXPECT_EQ(names, (std::vector<std::string>{"edited-by-b", "from-a", "from-b"}));
    EXPECT_EQ(context.model<SSHHost>(staleHost->id())->notes(), "kept");
    auto group = context.model<SSHHost>(fromB->id())->group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name(), "Prod");
}

// A save writes a host's group only where the host's group changed: touching another of its
// fields brings back no group that the other instance deleted.
TEST_F(StoreSharingTest, AGroupDeletedElsewhereStaysDeletedWhenAnotherFieldOfItsHostIsSaved) {
    auto first = makeModelContainer(file);
    auto& a = first->mainContext();
    a.setAutosaveEnabled(false);
    auto prod = std::make_shared<HostGroup>("Prod");
    a.insert(prod);
    a.insert(host("web", prod));
    a.save();
    auto second = makeModelContainer(file);
    auto& b = second->mainContext();
    b.setAutosaveEnabled(false);
    const auto staleHost = b.fetchAll<SSHHost>().front();
    // Confirms that b loaded the host with its group before a deletes that group.
    ASSERT_NE(staleHost->group(), nullptr);

    a.remove(prod);
    a.save();
    // The only field b changes is the last-used time. The host's group is left untouched.
    staleHost->setLastUsedAt(currentTimestamp());
    ASSERT_NO_THROW(b.save());

    first.reset();
    second.reset();
    auto reopened = makeModelContainer(file);
    auto& context = reopened->mainContext();
    EXPECT_TRUE(context.fetchAll<HostGroup>().empty());
    const auto stored = context.model<SSHHost>(staleHost->id());
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->lastUsedAt());
    // b never set the group, so a's deletion stands and the host keeps no group.
    EXPECT_EQ(stored->group(), nullptr);
}

// A row handed out while the file could not be written is checked again at the save.
TEST_F(StoreSharingTest, RowHandedOutWhileTheFileWasUnwritableMovesIfTakenMeanwhile) {
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    context.setAutosaveEnabled(false);
    // A raw connection writes to the file behind the context's back.
    SqliteDatabase other(file, SqliteDatabase::OpenMode::existing);
    // With the table hidden, the insert below happens while Snippet rows cannot be written.
    other.execute("ALTER TABLE Snippet RENAME TO Hidden");
    auto mine = std::make_shared<Snippet>("mine", "true", "");
    context.insert(mine);
    // The table comes back and another writer inserts a row, which can take the row the context
    // handed to mine.
    other.execute("ALTER TABLE Hidden RENAME TO Snippet");
    other.execute(
        "INSERT INTO Snippet (title, command, notes, createdAt) VALUES ('theirs', 'x', '', 0)");
    auto theirs = other.lastInsertRowId();

    ASSERT_NO_THROW(context.save());
    // The save must move mine to a row other than the one the other writer took.
    EXPECT_NE(mine->id().row(), theirs);
    // After the move, the context still maps mine's new id to the same object.
    EXPECT_EQ(context.model<Snippet>(mine->id()), mine);
    const auto titleSql = "SELECT title FROM Snippet WHERE id = ?";
    EXPECT_EQ(storedText(file, titleSql, theirs), "theirs");
    EXPECT_EQ(storedText(file, titleSql, mine->id().row()), "mine");
}

// Stands for another process that holds the file (a backup, a second instance writing)
// until it is told to let go.
class LockHolder {
  public:
    // The constructor returns only once the thread holds the exclusive transaction, so code after
    // it always meets a locked file.
    explicit LockHolder(const std::filesystem::path& file)
        : thread_([this, file] {
              // The connection is opened and used only on the holder's thread.
              SqliteDatabase other(file, SqliteDatabase::OpenMode::existing);
              other.execute("BEGIN EXCLUSIVE");
              locked_.set_value();
              // The transaction stays open until release() fulfils the promise.
              release_.get_future().wait();
              other.execute("COMMIT");
          }) {
        locked_.get_future().wait();
    }
    // Releases before joining. Otherwise the thread would wait forever and join would never
    // return.
    ~LockHolder() {
        release();
        thread_.join();
    }
    // released_ keeps the promise from being fulfilled twice, because a second set_value on a
    // std::promise throws.
    void release() {
        if (!released_) release_.set_value();
        released_ = true;
    }

  private:
    std::promise<void> locked_;
    std::promise<void> release_;
    bool released_ = false;
    // thread_ is declared last, so both promises already exist when the thread starts and uses
    // them. Members are built in the order they are declared.
    std::thread thread_;
};

// An instance saves what it changed, field by field: an edit made on a stale copy (an
// editor's Save that writes every field, a session's last-used time) never puts back what
// another instance changed meanwhile, also when the edit is first kept by a failed save.
TEST_F(StoreSharingTest, AnEditFromAStaleCopyKeepsWhatTheOtherInstanceChanged) {
    // a and b both load web, Prod and Disk, then a changes them while b keeps stale copies.
    auto first = makeModelContainer(file);
    auto& a = first->mainContext();
    a.setAutosaveEnabled(false);
    a.insert(std::make_shared<HostGroup>("Prod"));
    a.insert(host("web"));
    a.insert(std::make_shared<Snippet>("Disk", "df -h", ""));
    a.save();
    auto second = makeModelContainer(file);
    auto& b = second->mainContext();
    b.setAutosaveEnabled(false);
    const auto staleHost = b.fetchAll<SSHHost>().front();
    const auto staleGroup = b.fetchAll<HostGroup>().front();
    const auto staleSnippet = b.fetchAll<Snippet>().front();

    // a's real changes are the host's name and port, the group's name and the snippet's command.
    a.fetchAll<SSHHost>().front()->setName("web (renamed)");
    a.fetchAll<SSHHost>().front()->setPort(2200);
    a.fetchAll<HostGroup>().front()->setName("Production");
    a.fetchAll<Snippet>().front()->setCommand("df -hT");
    a.save();

    // The host editor's Save sets every field, the unchanged ones to what the sheet showed.
    staleHost->setName(staleHost->name());
    staleHost->setHostname(staleHost->hostname());
    // Among the host's own fields, b really changes only the username and the notes. The other
    // setters receive the values b loaded.
    staleHost->setUsername(std::string("admin"));
    staleHost->setPort(staleHost->port());
    // This assigns the same stale group object that b already had.
    staleHost->setGroup(staleGroup);
    staleHost->setNotes("from b");
    staleHost->setLastUsedAt(currentTimestamp());
    // The old name is set again. It must not overwrite "Production".
    staleGroup->setName(staleGroup->name());
    staleSnippet->setLastUsedAt(currentTimestamp());
    {
        // The holder's scope ends before hasChanges is checked, so the retry below meets a free
        // file.
        LockHolder holder(file);
        EXPECT_THROW(b.save(), StoreError);  // kept, to be written later
    }
    // The failed save must have kept b's edits pending.
    ASSERT_TRUE(b.hasChanges());
    b.save();

    first.reset();
    second.reset();
    auto reopened = makeModelContainer(file);
    auto& context = reopened->mainContext();
    const auto stored = context.model<SSHHost>(staleHost->id());
    // The name and port b set from its stale copy must not replace a's later values.
    EXPECT_EQ(stored->name(), "web (renamed)");
    EXPECT_EQ(stored->port(), 2200);
    EXPECT_EQ(stored->username(), "admin");
    EXPECT_EQ(stored->notes(), "from b");
    EXPECT_TRUE(stored->lastUsedAt());
    ASSERT_NE(stored->group(), nullptr);
    // The group's name b wrote back is its stale one, so a's "Production" is expected to remain.
    EXPECT_EQ(stored->group()->name(), "Production");
    const auto snippet = context.model<Snippet>(staleSnippet->id());
    EXPECT_EQ(snippet->command(), "df -hT");
    EXPECT_TRUE(snippet->lastUsedAt());
}

// The save waits for a brief lock rather than fail, and the windows go on meanwhile: here
// only the main loop itself can end the lock.
TEST_F(StoreSharingTest, AStoreHeldBrieflyElsewhereIsWaitedForWithoutStallingTheLoop) {
    // Autosave stays on here, so inserting alone starts the save.
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    int failures = 0;
    int saves = 0;
    context.signal_autosave_failed().connect([&](const StoreError&) { ++failures; });
    context.signal_saved().connect([&] { ++saves; });
    // The lock is taken before the insert, so the autosave meets a locked file.
    LockHolder holder(file);
    auto web = host("web");
    context.insert(web);
    bool released = false;
    // Only this main-loop timeout releases the lock. The save can finish only if it waits without
    // blocking the loop.
    Glib::signal_timeout().connect_once(
        [&] {
            holder.release();
            released = true;
        },
        100);
    // Waits for either outcome, so a failure shows up as the check below rather than as a timeout.
    ASSERT_TRUE(pumpUntil([&] { return released && (saves > 0 || failures > 0); }));
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(storedText(file, "SELECT name FROM SSHHost WHERE id = ?", web->id().row()), "web");

    // Quitting waits the same way.
    DataProblemNotices notices(context, nullptr);
    LockHolder again(file);
    // Autosave is off so that the inserted host is still pending when quitting is checked.
    context.setAutosaveEnabled(false);
    context.insert(host("db"));
    std::optional<std::optional<AlertText>> answer;
    notices.checkBeforeQuit([&](std::optional<AlertText> alert) { answer = alert; });
    // Right after the call the lock is still held, so no answer may have arrived yet.
    EXPECT_FALSE(answer) << "answered before the lock went";
    again.release();
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    // An answer of nullopt means the pending change was saved and quitting needs no question.
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_FALSE(context.hasChanges());
}

// A lock that outlasts the wait counts as a failed save: told, kept and tried again.
TEST_F(StoreSharingTest, ALongLockIsReportedAndTheChangeKept) {
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    std::vector<std::string> reasons;
    int saves = 0;
    context.signal_autosave_failed().connect(
        [&](const StoreError& error) { reasons.push_back(error.description()); });
    context.signal_saved().connect([&] { ++saves; });
    LockHolder holder(file);
    auto snippet = std::make_shared<Snippet>("Disk", "df -h", "");
    context.insert(snippet);
    // Pumps until the first failure report. With the lock held for the whole wait, the save is
    // expected to fail.
    ASSERT_TRUE(pumpUntil([&] { return !reasons.empty(); }));
    // The message is expected to say the store was locked.
    EXPECT_NE(reasons[0].find("locked"), std::string::npos) << reasons[0];
    EXPECT_TRUE(context.hasChanges());
    // After release the kept change is retried with no new edit, and the test waits for that save.
    holder.release();
    ASSERT_TRUE(pumpUntil([&] { return saves > 0; }));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(storedText(file, "SELECT command FROM Snippet WHERE id = ?", snippet->id().row()),
              "df -h");
}

TEST_F(StoreSharingTest, AFailedAutosaveKeepsTheChangesAndReportsTheFailure) {
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    int failures = 0;
    int saves = 0;
    std::string reason;
    context.signal_autosave_failed().connect([&](const StoreError& error) {
        ++failures;
        reason = error.what();
    });
    context.signal_saved().connect([&] { ++saves; });
    auto snippet = std::make_shared<Snippet>("Disk", "df -h", "");
    context.insert(snippet);
    // The table is hidden after the insert. The autosave runs only once the loop is pumped, so it
    // finds no Snippet table.
    SqliteDatabase other(file, SqliteDatabase::OpenMode::existing);
    other.execute("ALTER TABLE Snippet RENAME TO Hidden");

    ASSERT_TRUE(pumpUntil([&] { return failures > 0; }));
    // The error text is expected to name the table that is missing.
    EXPECT_NE(reason.find("Snippet"), std::string::npos) << reason;
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(saves, 0);

    // Once the store can be written again, the pending change is retried without a new edit.
    other.execute("ALTER TABLE Hidden RENAME TO Snippet");
    ASSERT_TRUE(pumpUntil([&] { return saves > 0; }));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(storedText(file, "SELECT command FROM Snippet WHERE id = ?", snippet->id().row()),
              "df -h");
}

TEST_F(StoreSharingTest, TheUserHearsOfAFailingStoreOncePerStreakAndAtQuit) {
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    DataProblemNotices notices(context, nullptr);
    std::vector<AlertText> alerts;
    notices.signal_save_failed().connect([&](const AlertText& alert) { alerts.push_back(alert); });
    int failures = 0;
    context.signal_autosave_failed().connect([&](const StoreError&) { ++failures; });
    SqliteDatabase other(file, SqliteDatabase::OpenMode::existing);
    auto breakStore = [&] { other.execute("ALTER TABLE Snippet RENAME TO Hidden"); };
    auto mendStore = [&] { other.execute("ALTER TABLE Hidden RENAME TO Snippet"); };

    context.insert(std::make_shared<Snippet>("one", "true", ""));
    breakStore();
    // Two failures prove the save is retried, and the next assertion expects a single alert for
    // both.
    ASSERT_TRUE(pumpUntil([&] { return failures >= 2; })) << "the save is retried";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Changes Could Not Be Saved");
    // The informative text carries the SQLite error for the missing table.
    EXPECT_NE(alerts[0].informativeText.find("no such table: Snippet"), std::string::npos);
    EXPECT_TRUE(notices.failing());
    // While the store is failing, quitting asks with Quit Anyway and Cancel and warns that changes
    // would be lost.
    auto atQuit = answerAtQuit(notices);
    ASSERT_TRUE(atQuit.has_value());
    EXPECT_EQ(atQuit->buttons, (std::vector<std::string>{"Quit Anyway", "Cancel"}));
    EXPECT_NE(atQuit->informativeText.find("lost"), std::string::npos);

    mendStore();
    // After mending, a retry succeeds and that ends the streak.
    ASSERT_TRUE(pumpUntil([&] { return !notices.failing(); }));
    EXPECT_EQ(answerAtQuit(notices), std::nullopt);

    // A new streak is told again.
    breakStore();
    // A new edit on a broken store starts a second streak, and it must bring a second alert.
    context.insert(std::make_shared<Snippet>("two", "true", ""));
    ASSERT_TRUE(pumpUntil([&] { return alerts.size() == 2; }));
    mendStore();
    // The store is mended just before quitting, so the quit check saves the pending snippet and
    // asks nothing.
    EXPECT_EQ(answerAtQuit(notices), std::nullopt) << "quitting saves what is pending";
}

TEST(DataProblemNoticesTest, ADamagedSettingsFileIsToldOnce) {
    test::TempDir dir;
    auto settings = dir / "defaults.json";
    { std::ofstream(settings) << "[1, 2"; }
    auto defaults = std::make_shared<UserDefaults>(settings);
    auto container = makeModelContainer(dir / "Quorvel.store");
    DataProblemNotices notices(container->mainContext(), defaults);
    // The first take returns the notice, and the second must not repeat it.
    auto notice = notices.takeSettingsNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_NE(notice->informativeText.find("It is not valid JSON."), std::string::npos);
    // The notice names the file the damaged settings were moved to.
    EXPECT_NE(notice->informativeText.find(defaults->damage()->keptAs.filename().string()),
              std::string::npos);
    EXPECT_EQ(notices.takeSettingsNotice(), std::nullopt);

    // A settings file that does not exist is no damage, so it gives no notice.
    DataProblemNotices healthy(container->mainContext(),
                               std::make_shared<UserDefaults>(dir / "missing.json"));
    EXPECT_EQ(healthy.takeSettingsNotice(), std::nullopt);
}

// Without HOME and the XDG variables the folders come from the user database, never from the
// working directory.
TEST(UserFoldersTest, NoHomeVariablesStillGiveAbsoluteFolders) {
    // Two passes: first with the three variables unset, then with each set to a relative path.
    // Both passes must give absolute paths.
    for (const char* value : {static_cast<const char*>(nullptr), "relative"}) {
        test::ScopedEnvironment environment;
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (value)
                environment.set(name, value);
            else
                environment.unset(name);
        }
        auto store = defaultStoreLocation();
        auto defaults = UserDefaults::standardPath();
        EXPECT_TRUE(store.is_absolute()) << store;
        EXPECT_TRUE(defaults.is_absolute()) << defaults;
        EXPECT_EQ(store.filename(), "Quorvel.store");
        EXPECT_EQ(defaults.filename(), "defaults.json");
    }
}

}  // namespace
}  // namespace quorvel
