#include "ui/sidebar/GroupEditorView.h"

namespace quorvel {

namespace {
constexpr int kSheetWidthPoints = 340;
}

GroupEditorView::GroupEditorView(Gtk::Window& parent, ModelContext& context, GroupEditorTask task,
                                 std::vector<std::shared_ptr<HostGroup>> groups)
    : EditorSheet(
          parent, task.kind() == GroupEditorTask::Kind::rename ? "Rename Group" : "New Group",
          task.kind() == GroupEditorTask::Kind::rename ? "Rename" : "Add Group", kSheetWidthPoints),
      model_(context, std::move(task), std::move(groups)) {
    name_.setPlaceholder("Customers");
    name_.set_text(model_.name());
    duplicate_.set_xalign(0);
    duplicate_.set_wrap(true);
    duplicate_.add_css_class("caption");
    duplicate_.add_css_class("dim-label");
    addField(name_);
    addBlock("", duplicate_);
    name_.signal_changed().connect([this] {
        model_.setName(name_.get_text());
        showModel();
    });
    showModel();
}

void GroupEditorView::showModel() {
    auto message = model_.duplicateMessage();
    duplicate_.set_text(message.value_or(""));
    duplicate_.set_visible(message.has_value());
    name_.setInvalid(message.has_value());
    confirmButton().set_sensitive(model_.canSave());
}

void GroupEditorView::confirm() { saveAndFinish(model_); }

}  // namespace quorvel
