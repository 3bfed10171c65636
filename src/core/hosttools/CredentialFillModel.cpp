/*
 * Holds the state of a credential sheet for one terminal tab and turns the user's actions into
 * keychain jobs and terminal input. The constructor keys the sheet to the tab's SSH host name, or
 * "local", and prefills the user name. Each setter emits its Field through the changed signal only
 * when the value really changes. Listing, reading, saving and deleting logins each run through
 * runInBackground in their own Task, and their answers update the fields or reload the list.
 * Inserting checks the value and the terminal, pastes the value, types Return and clears the
 * password; close() cancels all four tasks and wipes the password.
 */
#include "core/hosttools/CredentialFillModel.h"

#include <glib.h>

#include <algorithm>
#include <exception>

#include "base/Translation.h"
#include "core/store/CredentialStore.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/ErrorDescription.h"

namespace quorvel {

namespace {

// NFC normalisation makes composed and decomposed spellings of the same name compare equal in
// sortStored.
std::string normalised(const std::string& text) {
    gchar* result =
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    // When GLib gives no result the text is kept as it is, so every entry still has a sort key.
    if (!result) return text;
    std::string value(result);
    g_free(result);
    return value;
}

// Turns a failed keychain call into a message, with a general one as the fallback.
std::string describe(std::exception_ptr error) {
    return errorDescription(std::move(error), _("The keyring could not be used."));
}

// Overwrites the bytes before they go back to the allocator.
void wipe(std::string& secret) {
    // Filling comes first because clear() only sets the size to zero and leaves the bytes in the
    // buffer.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

// weak_from_this yields an empty pointer unless the session is already owned by a shared_ptr, so
// the session must be created that way.
CredentialFillModel::CredentialFillModel(TerminalSession& session)
    : session_(session.weak_from_this()) {
    if (const auto& host = session.kind().host()) {
        serverKey_ = host->hostname();
        // A host with no user name leaves the field empty, so canSave and canInsertUsername stay
        // false until one is typed.
        username_ = host->username().value_or("");
    } else {
        // All local tabs share this key, so logins saved from any of them sort first on each of
        // them.
        serverKey_ = "local";
    }
}

CredentialFillModel::~CredentialFillModel() { wipe(password_); }

std::string CredentialFillModel::header() const {
    return compose(_("Fill Credentials — %1"), {sessionName()});
}

void CredentialFillModel::setUsername(std::string value) {
    // An unchanged value returns here, which emits no signal and keeps any insert refusal on
    // screen.
    if (value == username_) return;
    username_ = std::move(value);
    setInsertRefusal(std::nullopt);
    changed(Field::username);
}

void CredentialFillModel::setPassword(std::string value) {
    // The old secret is wiped before the move because move assignment may free the old buffer
    // without overwriting it.
    if (value == password_) return;
    wipe(password_);
    password_ = std::move(value);
    setInsertRefusal(std::nullopt);
    changed(Field::password);
}

void CredentialFillModel::setInsertRefusal(std::optional<std::string> message) {
    // Equal optionals, including two absent ones, return early, so the setters can clear the
    // refusal on every edit without emitting a signal each time.
    if (message == insertRefusal_) return;
    insertRefusal_ = std::move(message);
    changed(Field::insertRefusal);
}

void CredentialFillModel::setKeychainMessage(std::optional<std::string> message) {
    if (message == keychainMessage_) return;
    keychainMessage_ = std::move(message);
    changed(Field::keychainMessage);
}

void CredentialFillModel::sortStored(std::vector<StoredCredential>& entries,
                                     const std::string& serverKey) {
    // Each server and account is normalised once into Keyed, rather than again in every comparison
    // during the sort.
    const auto key = normalised(serverKey);
    struct Keyed {
        std::string server;
        std::string account;
        StoredCredential entry;
    };
    std::vector<Keyed> keyed;
    for (auto& entry : entries)
        keyed.push_back({normalised(entry.server), normalised(entry.account), std::move(entry)});
    // With key "b" and servers c, b, a, the result is b, a, c. Entries with the same server and
    // account keep their input order because the sort is stable.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const bool aFirst = a.server == key;
        const bool bFirst = b.server == key;
        if (aFirst != bFirst) return aFirst;
        if (a.server != b.server) return a.server < b.server;
        return a.account < b.account;
    });
    // The entries were moved into keyed, so the vector is emptied and refilled in sorted order.
    entries.clear();
    for (auto& item : keyed) entries.push_back(std::move(item.entry));
}

void CredentialFillModel::loadStored() {
    // Success sorts the list against this tab's key, replaces it and clears any keychain message.
    // Failure empties the list so that no stale logins remain, and shows why. Both paths emit
    // Field::stored.
    loading_ = runInBackground<std::vector<StoredCredential>>(
        [](const CancellationToken&) { return listStoredCredentials(); },
        [this](std::vector<StoredCredential> entries) {
            sortStored(entries, serverKey_);
            stored_ = std::move(entries);
            setKeychainMessage(std::nullopt);
            changed(Field::stored);
        },
        [this](std::exception_ptr error) {
            stored_.clear();
            setKeychainMessage(describe(error));
            changed(Field::stored);
        });
}

void CredentialFillModel::select(const StoredCredential& entry) {
    // The pick is recorded before the read starts, so that its answer can later be checked against
    // the current pick.
    selectedID_ = entry.id;
    changed(Field::selection);
    setUsername(entry.account);
    // Until the keychain answers, the field shows nothing of the previous entry.
    setPassword({});
    // The entry is captured by copy because the caller's reference need not outlive the job.
    reading_ = runInBackground<std::optional<std::string>>(
        [entry](const CancellationToken&) { return credentialPassword(entry); },
        [this, id = entry.id](std::optional<std::string> secret) {
            // Picking A and then B before A's password arrives makes A's answer end here, so it
            // never fills B's field.
            if (selectedID_ != id) return;
            // A missing secret leaves the field empty. After the move, wipe clears whatever the
            // moved-from string still holds.
            setPassword(secret ? std::move(*secret) : std::string());
            if (secret) wipe(*secret);
        },
        [this](std::exception_ptr error) { setKeychainMessage(describe(error)); });
}

void CredentialFillModel::save() {
    // canSave requires a user name and a password that are both non-empty.
    if (!canSave()) return;
    // The label is built here on the main thread because sessionName locks the session.
    const auto label = compose(_("Quorvel — %1"), {sessionName()});
    // Server, account and password are copied into the job so that the worker never reads the
    // model's fields. Its copy of the password is wiped once saveCredential returns.
    saving_ = runInBackground<bool>(
        [server = serverKey_, account = username_, secret = password_,
         label](const CancellationToken&) mutable {
            saveCredential(server, account, secret, label);
            wipe(secret);
            return true;
        },
        [this](bool) {
            saveStatus_ = _("Saved.");
            changed(Field::saveStatus);
            // The list reloads after success and after failure alike, so it shows what the
            // keychain really holds.
            loadStored();
        },
        [this](std::exception_ptr error) {
            saveStatus_ = describe(error);
            changed(Field::saveStatus);
            loadStored();
        });
}

void CredentialFillModel::remove(const StoredCredential& entry) {
    // The result of deleteCredential is not looked at: the list is reloaded either way.
    deleting_ = runInBackground<bool>(
        [id = entry.id](const CancellationToken&) { return deleteCredential(id); },
        [this](bool) { loadStored(); },
        [this](std::exception_ptr error) {
            setKeychainMessage(describe(error));
            loadStored();
        });
}

bool CredentialFillModel::insertUsername() {
    // N_ only marks the text for translation; insert translates it when it refuses.
    return insert(username_, N_("The user name holds a line break, a tab or another control "
                                "character, which the terminal would not receive as it is. "
                                "Nothing was typed."));
}

CredentialFillModel::Insert CredentialFillModel::insertPassword(bool confirmed) {
    const auto session = session_.lock();
    // The question is asked only when insert would otherwise go ahead without a hidden-line read
    // to show that a program is waiting. A value with control characters, or a shell prompt, gets
    // a refusal from insert instead.
    if (!confirmed && typeableAsIs(password_) && !(session && session->atShellPrompt()) &&
        !asksForPassword())
        return Insert::needsConfirmation;
    return insert(password_, N_("The password holds a line break, a tab or another control "
                                "character, which the terminal would not receive as it is. "
                                "Nothing was typed."))
               ? Insert::typed
               : Insert::refused;
}

bool CredentialFillModel::asksForPassword() const {
    const auto session = session_.lock();
    // A closed tab answers false.
    return session && session->terminalView().readsHiddenLine();
}

AlertText CredentialFillModel::passwordQuestion() {
    AlertText question{
        _("Type the password?"),
        _("Quorvel can\u2019t tell whether the terminal asks for a password. Where it does not, "
          "the password shows on the screen, runs as a command and stays in the shell\u2019s "
          "history."),
        {_("Type Password"), _("Cancel")}};
    // Return answers Cancel rather than typing the password.
    question.returnCancels = true;
    return question;
}

// Checks the bytes one by one. "ab\tc" fails at the tab. "é" (C3 A9) passes. U+0085 (C2 85) fails
// at its second byte.
bool CredentialFillModel::typeableAsIs(std::string_view value) {
    for (std::size_t index = 0; index < value.size(); ++index) {
        const auto byte = static_cast<unsigned char>(value[index]);
        // C0 controls and DEL.
        if (byte < 0x20 || byte == 0x7F) return false;
        // U+0080 to U+009F in UTF-8.
        if (byte == 0xC2 && index + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[index + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

// As a paste, so a shell that asked for bracketed paste keeps the value on its line; Return
// is then typed on its own. A paste would end a line at a line feed and drop or change other
// control characters, so a value holding one is refused whole rather than typed otherwise.
bool CredentialFillModel::insert(const std::string& value, const char* refusal) {
    // The refusal is translated only now, from the text the caller marked.
    if (!typeableAsIs(value)) {
        setInsertRefusal(std::string(_(refusal)));
        return false;
    }
    // Once the tab is gone, nothing is refused for the prompt and nothing is pasted, yet the
    // password is still cleared and true is returned.
    const auto session = session_.lock();
    // At the shell's own prompt no program asks for a login: Return would run the value as a
    // command and keep it in the shell's history.
    if (session && session->atShellPrompt()) {
        setInsertRefusal(
            _("The terminal shows its shell prompt, where nothing asks for a login: "
              "Return would run the value as a command. Nothing was typed."));
        return false;
    }
    if (session) {
        session->terminalView().pasteText(value);
        // Carriage return, the byte the Return key sends.
        session->terminalView().typeText("\r");
    }
    // The password is cleared after every insert, a user name insert included, so it does not stay
    // in memory once typed.
    setPassword({});
    // Gives keyboard focus back to the terminal so the user can carry on there.
    if (session) session->signal_focus_requested().emit();
    return true;
}

std::string CredentialFillModel::sessionName() const {
    const auto session = session_.lock();
    // Empty once the tab has closed.
    return session ? session->shortName() : std::string();
}

// A save or delete under way still reaches the keychain; only its answer is dropped.
void CredentialFillModel::close() {
    loading_.cancel();
    reading_.cancel();
    saving_.cancel();
    deleting_.cancel();
    // Wipes the password and, if it held anything, emits Field::password.
    setPassword({});
}

}  // namespace quorvel
