// The credential sheet's model against a throw-away gnome-keyring, and what it types.
#include <gtest/gtest.h>

#include "CredentialFillFixture.h"
#include "base/Task.h"
#include "core/hosttools/CredentialFillModel.h"
#include "core/store/CredentialStore.h"

namespace quorvel {
namespace {

using test::runMainLoopUntil;

// SetUp deletes every credential listStoredCredentials finds, so each test's row counts start from
// zero.
class CredentialFillModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& entry : listStoredCredentials()) deleteCredential(entry.id);
    }

    // Host "Web" at hostname web1, port 22, with an optional user; view_ receives the recording
    // engine of the new tab.
    std::shared_ptr<TerminalSession> sshTab(std::optional<std::string> user) {
        return test::recordingTab(
            std::make_shared<SSHHost>("Web", "web1", std::move(user), 22, "", nullptr), &view_);
    }

    // Saves and waits for this save's answer and the list reloaded after it.
    static void saveAndWait(CredentialFillModel& model, std::size_t rows) {
        bool answered = false;
        bool reloaded = false;
        // reloaded is set only by a stored change that arrives after the save's status answer, so
        // an earlier reload is ignored.
        auto watch = model.signal_changed().connect([&](CredentialFillModel::Field field) {
            if (field == CredentialFillModel::Field::saveStatus) answered = true;
            if (field == CredentialFillModel::Field::stored && answered) reloaded = true;
        });
        model.save();
        // done is false if the loop stops before the reload arrives.
        const bool done = runMainLoopUntil([&] { return reloaded; });
        // Disconnected before the asserts, because an ASSERT returns early and the lambda holds
        // references to these locals.
        watch.disconnect();
        ASSERT_TRUE(done);
        ASSERT_EQ(model.saveStatus(), "Saved.");
        ASSERT_EQ(model.stored().size(), rows);
    }

    // Filled in through recordingTab's out-pointer; tests read and set its pasted, typed and
    // hiddenLine fields.
    test::RecordingTerminalEngine* view_ = nullptr;
};

TEST_F(CredentialFillModelTest, SavesUpdatesPicksAndDeletesThroughTheKeychain) {
    auto tab = sshTab("alice");
    CredentialFillModel model(*tab);
    // The server key is the hostname web1, not the display name Web.
    EXPECT_EQ(model.serverKey(), "web1");
    EXPECT_EQ(model.username(), "alice");
    model.setPassword("first secret");
    saveAndWait(model, 1);
    EXPECT_EQ(model.stored()[0].account, "alice");
    EXPECT_EQ(model.stored()[0].server, "web1");
    EXPECT_EQ(model.stored()[0].label, "Quorvel — " + tab->shortName());

    // Same server and account: the entry is updated, not doubled.
    model.setPassword("second secret");
    // Saving again with the same server and account still leaves one row.
    saveAndWait(model, 1);
    const auto entry = model.stored()[0];

    model.setUsername("someone else");
    // Picking an entry replaces the typed user name with the entry's account; its password arrives
    // later from the keyring, hence the main-loop wait.
    model.select(entry);
    EXPECT_EQ(model.selectedID(), entry.id);
    EXPECT_EQ(model.username(), "alice");
    ASSERT_TRUE(runMainLoopUntil([&] { return model.password() == "second secret"; }));

    model.setUsername("typed after picking");
    EXPECT_EQ(model.selectedID(), entry.id) << "editing keeps the pick";

    // Removing an entry clears the stored list but leaves the fields and the save status as they
    // were.
    model.remove(entry);
    ASSERT_TRUE(runMainLoopUntil([&] { return model.stored().empty(); }));
    EXPECT_EQ(model.username(), "typed after picking");
    EXPECT_EQ(model.password(), "second secret");
    EXPECT_EQ(model.saveStatus(), "Saved.") << "a delete leaves the status";
    EXPECT_TRUE(listStoredCredentials().empty());
}

TEST_F(CredentialFillModelTest, ALocalTabSavesUnderLocal) {
    auto tab = test::recordingTab(nullptr, &view_);
    CredentialFillModel model(*tab);
    EXPECT_EQ(model.header(), "Fill Credentials — Local");
    EXPECT_EQ(model.serverKey(), "local");
    EXPECT_EQ(model.username(), "");
    // A local tab with nothing entered can't save and has no user name to insert.
    EXPECT_FALSE(model.canSave());
    EXPECT_FALSE(model.canInsertUsername());

    model.setUsername("me");
    model.setPassword(" ");
    EXPECT_TRUE(model.canSave()) << "blanks count as content";
    saveAndWait(model, 1);
    EXPECT_EQ(model.stored()[0].server, "local");
    EXPECT_EQ(model.stored()[0].label, "Quorvel — Local");
}

TEST_F(CredentialFillModelTest, AnEntryWhosePasswordIsGoneStillFillsItsUserName) {
    auto tab = sshTab(std::nullopt);
    CredentialFillModel model(*tab);
    EXPECT_EQ(model.username(), "") << "a host without a user name";
    model.setUsername("bob");
    model.setPassword("pw");
    saveAndWait(model, 1);
    const auto entry = model.stored()[0];
    // The keyring entry is deleted behind the model's back, so the model still lists it.
    deleteCredential(entry.id);

    model.setPassword("left over");
    model.select(entry);
    EXPECT_EQ(model.username(), "bob");
    // Selecting clears the password field at once, before the read answers.
    EXPECT_EQ(model.password(), "") << "nothing of the earlier text stays while reading";
    // A read of the keyring started after the model's is answered after it.
    bool readAgain = false;
    // This read starts after the model's read and answers after it, so by the time readAgain is
    // true the model has seen the missing password.
    Task later = runInBackground<std::optional<std::string>>(
        [entry](const CancellationToken&) { return credentialPassword(entry); },
        [&](std::optional<std::string> secret) { readAgain = !secret; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return readAgain; }));
    // A missing password leaves the field empty and keeps the pick.
    EXPECT_EQ(model.password(), "");
    EXPECT_EQ(model.selectedID(), entry.id);
}

TEST_F(CredentialFillModelTest, InsertingPastesTheValueThenReturnAndForgetsThePassword) {
    auto tab = sshTab("alice");
    CredentialFillModel model(*tab);
    int focusRequests = 0;
    tab->signal_focus_requested().connect([&] { ++focusRequests; });

    model.setPassword("p w;$(x)");
    // A hidden line makes insertion go ahead without confirmation.
    view_->hiddenLine = true;  // a password prompt
    // The value is pasted unchanged, Return is typed separately, the password is forgotten and
    // focus is requested once.
    EXPECT_EQ(model.insertPassword(), CredentialFillModel::Insert::typed);
    EXPECT_EQ(view_->pasted, "p w;$(x)");
    EXPECT_EQ(view_->typed, "\r");
    EXPECT_EQ(model.password(), "");
    EXPECT_EQ(focusRequests, 1);

    EXPECT_TRUE(model.insertUsername());
    // The user name is pasted after the password into the same buffer.
    EXPECT_EQ(view_->pasted, "p w;$(x)alice");

    model.setPassword("still here");
    model.close();
    EXPECT_EQ(model.password(), "") << "closing the sheet drops the password";
}

// A paste ends a line at a line feed and drops or changes other control characters, so such
// a value is refused whole: nothing typed, the sheet stays with a reason.
TEST_F(CredentialFillModelTest, AValueWithAControlCharacterIsRefusedAndNothingIsTyped) {
    auto tab = sshTab("alice");
    CredentialFillModel model(*tab);
    // Each refused value holds a control character somewhere; the accepted ones hold spaces,
    // letters outside ASCII, a no-break space and shell metacharacters, which are pasted
    // unchanged.
    const struct {
        std::string value;
        bool typed;
    } cases[] = {
        {"two\nlines", false},      {"cr\rinside", false},     {"esc\x1b[31m", false},
        {"tab\there", false},       {"del\x7f", false},        {std::string("nul\0x", 5), false},
        {"c1 \xc2\x85 nel", false}, {"\xc2\x9b", false},       {"trailing\n", false},
        {"  spaced  ", true},       {"p\u00e4ss\u20ac", true}, {"\u00a0nbsp\u00ff", true},
        {"$(x);'\"`", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.value);
        EXPECT_EQ(CredentialFillModel::typeableAsIs(each.value), each.typed);
        view_->pasted.clear();
        view_->typed.clear();
        model.setPassword(each.value);
        // Passing true confirms, so only the value's content decides between typed and refused.
        EXPECT_EQ(model.insertPassword(true), each.typed ? CredentialFillModel::Insert::typed
                                                         : CredentialFillModel::Insert::refused);
        EXPECT_EQ(view_->pasted, each.typed ? each.value : "");
        EXPECT_EQ(view_->typed, each.typed ? "\r" : "");
        EXPECT_EQ(model.insertRefusal().has_value(), !each.typed);
        if (!each.typed) {
            // A refused password stays in the field.
            EXPECT_EQ(model.password(), each.value) << "kept for the user to correct";
            EXPECT_NE(model.insertRefusal()->find("password"), std::string::npos);
        }
    }

    view_->pasted.clear();
    model.setUsername("al\nice");
    EXPECT_FALSE(model.insertUsername());
    EXPECT_NE(model.insertRefusal()->find("user name"), std::string::npos);
    EXPECT_EQ(view_->pasted, "");
    model.setUsername("alice");
    // Editing the user name clears the refusal reason.
    EXPECT_FALSE(model.insertRefusal()) << "an edit clears the reason";
}

// At the shell's own prompt nothing asks for a login: Return would run the password as a
// command and keep it in the history. Once a command runs (sudo asking over ssh), nothing
// shows a prompt either: the password waits for the user's yes. Where a program reads a line
// it does not echo, it goes in at once.
TEST_F(CredentialFillModelTest, NothingIsTypedAtTheShellsOwnPromptOrUnaskedElsewhere) {
    using Insert = CredentialFillModel::Insert;
    auto tab = sshTab("alice");
    CredentialFillModel model(*tab);
    // The engine reports a current file that the model takes as the shell's own prompt.
    view_->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/1-1");
    model.setPassword("secret");
    EXPECT_EQ(model.insertPassword(), Insert::refused);
    ASSERT_TRUE(model.insertRefusal());
    EXPECT_NE(model.insertRefusal()->find("shell prompt"), std::string::npos);
    // Even a confirmed insert is refused at the shell prompt.
    EXPECT_EQ(model.insertPassword(true), Insert::refused) << "not even when the user says yes";
    EXPECT_EQ(view_->pasted + view_->typed, "");

    // Once a command runs and no line is hidden, insertion waits for confirmation and then types.
    view_->emitInput("sudo -k true\r");
    EXPECT_EQ(model.insertPassword(), Insert::needsConfirmation);
    EXPECT_EQ(view_->pasted + view_->typed, "");
    EXPECT_EQ(model.insertPassword(true), Insert::typed);
    EXPECT_EQ(view_->pasted, "secret");

    model.setPassword("again");
    // With a hidden line the password goes in at once, added after the earlier paste.
    view_->hiddenLine = true;
    EXPECT_EQ(model.insertPassword(), Insert::typed);
    EXPECT_EQ(view_->pasted, "secretagain");
}

TEST(CredentialSortOrder, TabServerFirstThenServerThenAccountExactly) {
    auto entries = std::vector<StoredCredential>{{"1", "alice", "db", ""},
                                                 {"2", "zed", "web1", ""},
                                                 {"3", "bob", "web1", ""},
                                                 {"4", "amy", "Web1", ""},
                                                 {"5", "bob", "web1", ""},
                                                 // é composed and decomposed are one server
                                                 {"6", "b", "caf\u00e9", ""},
                                                 {"7", "a", "cafe\u0301", ""}};
    // The expected order: the exact "web1" rows 3, 5 and 2 come first, and rows 3 and 5, equal in
    // account and server, keep their input order. Row 4 ("Web1") is not an exact match and
    // follows. Rows 7 and 6 count as one server, so account a puts 7 before 6. Row 1 (db) is last.
    CredentialFillModel::sortStored(entries, "web1");
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "5", "2", "4", "7", "6", "1"}));
}

}  // namespace
}  // namespace quorvel
