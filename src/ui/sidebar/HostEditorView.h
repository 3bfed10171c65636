#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>

#include <memory>
#include <vector>

#include "core/sidebar/HostEditorModel.h"
#include "ui/sidebar/EditorSheet.h"

namespace quorvel {

// The sheet that adds a host (host null) or edits one.
class HostEditorView : public EditorSheet {
  public:
    HostEditorView(Gtk::Window& parent, ModelContext& context, std::shared_ptr<SSHHost> host,
                   std::vector<std::shared_ptr<HostGroup>> groups);

    HostEditorModel& model() { return model_; }
    // The fields, for tests that type into them.
    Gtk::Entry& quickAddField() { return quickAdd_; }
    Gtk::Entry& nameField() { return name_; }
    Gtk::Entry& hostField() { return hostname_; }
    Gtk::Entry& userField() { return username_; }
    Gtk::Entry& portField() { return port_; }
    Gtk::Entry& groupField() { return group_; }
    Gtk::Label& problemLine() { return problem_; }

  protected:
    void confirm() override;

  private:
    void buildGroupRow(Gtk::Box& row);
    void connectField(Gtk::Entry& entry, void (HostEditorModel::*setter)(std::string));
    void showModel();

    HostEditorModel model_;
    Gtk::Entry quickAdd_, name_, hostname_, username_, port_, group_;
    Gtk::MenuButton chooseGroup_;
    Gtk::Box groupRow_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::ScrolledWindow notesScroller_;
    Gtk::TextView notes_;
    Gtk::Label problem_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    bool showing_ = false;
};

}  // namespace quorvel
