/*
 * Declares the group sheet. Its constructor is private and reached through create, which builds it
 * from its UI template with Gtk::Builder as a friend. The accessors hand out the model, the name
 * field and the duplicate label directly.
 */
#pragma once

#include <memory>

#include "core/sidebar/GroupEditorModel.h"
#include "ui/common/EditorSheet.h"

namespace quorvel {

// The sheet that creates or renames a host group.
class GroupEditorView : public EditorSheet {
  public:
    static std::unique_ptr<GroupEditorView> create(Gtk::Window& parent, ModelContext& context,
                                                   GroupEditorTask task,
                                                   std::vector<std::shared_ptr<HostGroup>> groups);

    GroupEditorModel& model() { return model_; }
    EntryRowField& nameField() { return name_; }
    Gtk::Label& duplicateLine() { return duplicate_; }

  protected:
    void confirm() override;

  private:
    friend class Gtk::Builder;
    GroupEditorView(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                    Gtk::Window& parent, ModelContext& context, GroupEditorTask task,
                    std::vector<std::shared_ptr<HostGroup>> groups);
    void showModel();

    GroupEditorModel model_;
    EntryRowField name_;
    // Refers to the label the builder made; it is not a widget of this class's own.
    Gtk::Label& duplicate_;
};

}  // namespace quorvel
