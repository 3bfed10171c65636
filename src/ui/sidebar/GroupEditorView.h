#pragma once

#include <gtkmm/entry.h>

#include "core/sidebar/GroupEditorModel.h"
#include "ui/common/EditorSheet.h"

namespace quorvel {

// The sheet that creates or renames a host group.
class GroupEditorView : public EditorSheet {
  public:
    GroupEditorView(Gtk::Window& parent, ModelContext& context, GroupEditorTask task,
                    std::vector<std::shared_ptr<HostGroup>> groups);

    GroupEditorModel& model() { return model_; }
    EntryRowField& nameField() { return name_; }
    Gtk::Label& duplicateLine() { return duplicate_; }

  protected:
    void confirm() override;

  private:
    void showModel();

    GroupEditorModel model_;
    EntryRowField name_{"Name"};
    Gtk::Label duplicate_;
};

}  // namespace quorvel
