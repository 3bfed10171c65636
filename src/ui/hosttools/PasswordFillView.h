#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "core/hosttools/CredentialFillModel.h"
#include "ui/hosttools/AutoFillTextField.h"

namespace quorvel {

class TerminalSession;

// The sheet that fills a saved or typed login into the tab's terminal, and saves and deletes
// logins in the keychain. Lays out the model and forwards the user's actions to it.
class PasswordFillView : public Gtk::Window {
  public:
    // onClosed runs once, when the sheet has closed for whatever reason.
    static std::unique_ptr<PasswordFillView> create(Gtk::Window* parent, TerminalSession& session,
                                                    std::function<void()> onClosed);
    ~PasswordFillView() override;

    CredentialFillModel& model() { return model_; }
    AutoFillTextField& usernameField() { return *usernameField_; }
    AutoFillTextField& passwordField() { return *passwordField_; }
    Gtk::ListBox& savedList() { return list_; }
    // The saved entry a row shows.
    const StoredCredential* entryOf(const Gtk::ListBoxRow& row) const;

  private:
    friend class Gtk::Builder;
    PasswordFillView(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                     Gtk::Window* parent, TerminalSession& session, std::function<void()> onClosed);
    void addFields(Gtk::Box& fields);
    void connectButtons();
    void addContextMenu();
    void showMenuFor(Gtk::ListBoxRow& row);
    void modelChanged(CredentialFillModel::Field field);
    void showStored();
    void showSelection();
    void showStatus();
    void refreshButtons();
    void insertAndClose(bool (CredentialFillModel::*insert)());
    void insertPassword();
    bool closing();

    CredentialFillModel model_;
    std::function<void()> onClosed_;
    Gtk::Label& keychainMessage_;
    Gtk::Label& insertRefusal_;
    Gtk::Box& savedSection_;
    Gtk::ListBox& list_;
    Gtk::PopoverMenu rowMenu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::unique_ptr<AutoFillTextField> usernameField_;
    std::unique_ptr<AutoFillTextField> passwordField_;
    Gtk::Button& saveButton_;
    Gtk::Label& saveStatus_;
    Gtk::Button& cancelButton_;
    Gtk::Button& insertUsernameButton_;
    Gtk::Button& insertPasswordButton_;
    std::vector<Gtk::ListBoxRow*> rows_;
    ScopedConnection modelChanged_;
    bool closed_ = false;
    Lifeline lifeline_;
};

}  // namespace quorvel
