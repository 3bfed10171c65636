#pragma once

#include <sigc++/sigc++.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Task.h"
#include "core/store/StoredCredential.h"
#include "core/util/AlertText.h"

namespace quorvel {

class TerminalSession;

// The state of one showing of the credential sheet: the two fields, the saved logins, the
// picked one and the save status. Keychain calls run on worker threads and their answers
// come back on the main thread; closing drops answers still on their way. The sheet may
// outlive its tab for a moment, so the session is held weakly. Main thread only.
class CredentialFillModel {
  public:
    enum class Field {
        username,
        password,
        stored,
        selection,
        saveStatus,
        keychainMessage,
        insertRefusal
    };

    explicit CredentialFillModel(TerminalSession& session);
    ~CredentialFillModel();
    CredentialFillModel(const CredentialFillModel&) = delete;
    CredentialFillModel& operator=(const CredentialFillModel&) = delete;

    std::string header() const;
    const std::string& serverKey() const { return serverKey_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::vector<StoredCredential>& stored() const { return stored_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const std::optional<std::string>& saveStatus() const { return saveStatus_; }
    // Why the keychain could not be used (missing, locked, failing); absent when it could.
    const std::optional<std::string>& keychainMessage() const { return keychainMessage_; }
    // Why the last insert typed nothing; absent once either field changes.
    const std::optional<std::string>& insertRefusal() const { return insertRefusal_; }

    // Empty means no characters at all; blanks count.
    bool canSave() const { return !username_.empty() && !password_.empty(); }
    bool canInsertUsername() const { return !username_.empty(); }
    bool canInsertPassword() const { return !password_.empty(); }

    void setUsername(std::string value);
    void setPassword(std::string value);

    void loadStored();
    void select(const StoredCredential& entry);
    void save();
    void remove(const StoredCredential& entry);
    // Types the value and Return into the terminal (when the tab is still there) and answers
    // true; the caller then closes the sheet. A value the terminal would not receive as it is,
    // or a terminal known to show its shell's prompt (where Return would run the value),
    // types nothing, sets insertRefusal and answers false.
    bool insertUsername();
    // The password is typed at once only where the terminal shows that a program asks for it
    // (asksForPassword); elsewhere, where Return could run it as a command, echo it and keep
    // it in a history, it waits for confirmed (the user said yes to passwordQuestion()).
    enum class Insert { typed, refused, needsConfirmation };
    Insert insertPassword(bool confirmed = false);
    // A program in the terminal reads a line it does not echo, as password prompts do.
    bool asksForPassword() const;
    // What the sheet asks before typing a password where it can't tell; Cancel, the last
    // button, is what Return and Escape press.
    static AlertText passwordQuestion();
    // Whether a value reaches the terminal as it is: no control character (C0, DEL, C1),
    // which a paste would turn into another line or change.
    static bool typeableAsIs(std::string_view value);
    // The sheet goes: the password leaves memory and late keychain answers are dropped.
    void close();

    // Saved logins in the order the sheet lists them: the tab's server first, then by
    // server, then by account; exact comparisons of the normalised texts, stable.
    static void sortStored(std::vector<StoredCredential>& entries, const std::string& serverKey);

    sigc::signal<void(Field)>& signal_changed() { return changed_; }

  private:
    bool insert(const std::string& value, const char* refusal);
    void setInsertRefusal(std::optional<std::string> message);
    // The tab's short name; empty once the tab closed.
    std::string sessionName() const;
    void setKeychainMessage(std::optional<std::string> message);
    void changed(Field field) { changed_.emit(field); }

    std::weak_ptr<TerminalSession> session_;
    std::string serverKey_;
    std::string username_;
    std::string password_;
    std::vector<StoredCredential> stored_;
    std::optional<std::string> selectedID_;
    std::optional<std::string> saveStatus_;
    std::optional<std::string> keychainMessage_;
    std::optional<std::string> insertRefusal_;
    Task loading_;
    Task reading_;
    Task saving_;
    Task deleting_;
    sigc::signal<void(Field)> changed_;
};

}  // namespace quorvel
