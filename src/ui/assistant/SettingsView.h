/*
 * A Gtk::Box that shows the preferences over a SettingsForm it shares with its owner. The private
 * build methods lay out titled groups of rows through group, row, switchRow and note.
 * connectSettings then ties the controls to the form, and the show methods write the stored
 * settings, the form's state and its model list back into the controls. The public accessors hand
 * out each control and the form, so that code outside the view can reach and drive them.
 */
#pragma once

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/switch.h>

#include <array>
#include <memory>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "core/assistant/SettingsForm.h"

namespace quorvel {

// The settings form: four groups of rows over the shared settings and the form's own
// state. Every change is stored the moment it is made; there is nothing to apply.
class SettingsView : public Gtk::Box {
  public:
    // Also the preferences window's default width, which SettingsWindowController passes to
    // set_default_size.
    static constexpr int kWidthPoints = 480;

    explicit SettingsView(std::shared_ptr<SettingsForm> form);
    ~SettingsView() override;

    SettingsForm& form() { return *form_; }
    Gtk::Switch& optionAsMetaSwitch() { return optionAsMeta_; }
    // The index must be 0 or 1: std::array::operator[] does not check it, and backends_ holds two
    // buttons.
    Gtk::CheckButton& backendButton(std::size_t index) { return backends_[index]; }
    Gtk::Switch& shareContextSwitch() { return shareContext_; }
    // The index must be 0, 1 or 2 to fall within the three buttons in modes_.
    Gtk::CheckButton& modeButton(std::size_t index) { return modes_[index]; }
    Gtk::Label& modeDescription() { return modeDescription_; }
    Gtk::Label& backendNote() { return backendNote_; }
    Gtk::PasswordEntry& keyField() { return keyField_; }
    Gtk::Button& saveKeyButton() { return saveKey_; }
    Gtk::Button& removeKeyButton() { return removeKey_; }
    Gtk::Label& keyStatus() { return keyStatus_; }
    // A plain libadwaita pointer, not a gtkmm wrapper. It stays null until the view sets it.
    AdwComboRow* modelPicker() { return modelPicker_; }
    Gtk::Button& refreshButton() { return refresh_; }
    Gtk::Label& modelStatus() { return modelStatus_; }
    Gtk::Entry& workspaceField() { return workspace_; }

  private:
    GtkWidget* group(Gtk::Box& box, const char* title, const char* listName = nullptr);
    static void statusLabel(Gtk::Label& label);
    GtkWidget* row(GtkWidget* group, const char* title, Gtk::Widget* suffix);
    void switchRow(GtkWidget* group, const char* title, Gtk::Switch& control);
    void note(GtkWidget* group, Gtk::Label& label, const Glib::ustring& text, const char* style);
    void buildTerminal();
    void buildCommandAssistant();
    void buildAgent();
    void buildClaudeAPI();
    void connectSettings();
    void showSettings();
    void showFormState();
    void showModels();
    void describeModel();

    std::shared_ptr<SettingsForm> form_;
    Gtk::Switch optionAsMeta_;
    Gtk::Label optionNote_;
    std::array<Gtk::CheckButton, 2> backends_;
    Gtk::Label backendNote_;
    Gtk::Switch shareContext_;
    std::array<Gtk::CheckButton, 3> modes_;
    Gtk::Label modeDescription_;
    Gtk::Label agentNote_;
    Gtk::PasswordEntry keyField_;
    Gtk::Button saveKey_{_("Save Key")};
    Gtk::Button removeKey_{_("Remove Key")};
    Gtk::Label keyStatus_;
    AdwComboRow* modelPicker_ = nullptr;
    GtkStringList* modelNames_ = nullptr;
    Gtk::Button refresh_;
    Gtk::Label modelStatus_;
    Gtk::Entry workspace_;
    // Set while the widgets are brought in line with the state, so that doing so is not
    // taken for the user's change.
    bool showing_ = false;
    // Handlers from connectSettings and the show methods, kept so that they end together with the
    // view.
    std::vector<ScopedConnection> connections_;
};

}  // namespace quorvel
