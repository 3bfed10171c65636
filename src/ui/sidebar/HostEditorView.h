/*
 * Declares the sheet that adds a host or edits one, built over a window that Gtk::Builder makes
 * from a layout, with a HostEditorModel holding what is typed. Each entry field is tied to one of
 * the model's string setters by connectField, and showModel writes the model's values back into
 * the widgets. Confirming goes through the EditorSheet's confirm, overridden here. The accessors
 * hand tests the same field objects the sheet itself uses.
 */
#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/spinbutton.h>

#include <memory>
#include <vector>

#include "core/sidebar/HostEditorModel.h"
#include "ui/common/EditorSheet.h"

namespace quorvel {

// The sheet that adds a host (host null) or edits one.
class HostEditorView : public EditorSheet {
  public:
    // Takes the host by shared pointer, null for a new one, and the groups by value for the group
    // chooser.
    static std::unique_ptr<HostEditorView> create(Gtk::Window& parent, ModelContext& context,
                                                  const PendingDeletions& pending,
                                                  std::shared_ptr<SSHHost> host,
                                                  std::vector<std::shared_ptr<HostGroup>> groups);

    HostEditorModel& model() { return model_; }
    // The fields, for tests that type into them.
    EntryRowField& quickAddField() { return quickAdd_; }
    EntryRowField& nameField() { return name_; }
    EntryRowField& hostField() { return hostname_; }
    EntryRowField& userField() { return username_; }
    Gtk::SpinButton& portField() { return port_; }
    EntryRowField& groupField() { return group_; }
    Gtk::Label& problemLine() { return problem_; }

  protected:
    void confirm() override;

  private:
    friend class Gtk::Builder;
    // Private, so sheets come only from create; the Builder friendship lets gtkmm's derived-widget
    // construction reach it with the window it built.
    HostEditorView(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                   Gtk::Window& parent, ModelContext& context, const PendingDeletions& pending,
                   std::shared_ptr<SSHHost> host, std::vector<std::shared_ptr<HostGroup>> groups);
    void buildGroupChooser();
    void connectField(EntryRowField& field, void (HostEditorModel::*setter)(std::string));
    void showModel();

    HostEditorModel model_;
    EntryRowField quickAdd_, name_, hostname_, username_, group_;
    Gtk::SpinButton& port_;
    Gtk::MenuButton& chooseGroup_;
    Gtk::TextView& notes_;
    Gtk::Label& problem_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    bool showing_ = false;
};

}  // namespace quorvel
