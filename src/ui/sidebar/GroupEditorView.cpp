/*
 * Builds the group sheet from its UI template and keeps it in step with GroupEditorModel. Each
 * edit of the name goes into the model, and showModel then redraws the duplicate warning, the
 * field's error state and the confirm button's sensitivity from it. The task kind picks both the
 * window title and the confirm title.
 */
#include "ui/sidebar/GroupEditorView.h"

#include "base/Translation.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {

std::unique_ptr<GroupEditorView> GroupEditorView::create(
    Gtk::Window& parent, ModelContext& context, GroupEditorTask task,
    std::vector<std::shared_ptr<HostGroup>> groups) {
    return UiTemplate::create<GroupEditorView>("sidebar/GroupEditorView.ui", parent, context,
                                               std::move(task), std::move(groups));
}

GroupEditorView::GroupEditorView(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                                 Gtk::Window& parent, ModelContext& context, GroupEditorTask task,
                                 std::vector<std::shared_ptr<HostGroup>> groups)
    : EditorSheet(window, builder, parent,
                  task.kind() == GroupEditorTask::Kind::rename ? _("Rename Group") : _("New Group"),
                  task.kind() == GroupEditorTask::Kind::rename ? _("Rename") : _("Add Group")),
      model_(context, std::move(task), std::move(groups)),
      name_(builder, "name"),
      duplicate_(UiTemplate::widget<Gtk::Label>(builder, "duplicate")) {
    name_.setPlaceholder(_("Customers"));
    // Filled before the handler is connected, so the initial name is not fed back into the model.
    name_.set_text(model_.name());
    name_.signal_changed().connect([this] {
        model_.setName(name_.get_text());
        showModel();
    });
    // Run once so the opening state is shown before any edit.
    showModel();
}

void GroupEditorView::showModel() {
    auto message = model_.duplicateMessage();
    duplicate_.set_text(message.value_or(""));
    // With no message the label is emptied and hidden, and the field loses its error style.
    duplicate_.set_visible(message.has_value());
    name_.setInvalid(message.has_value());
    confirmButton().set_sensitive(model_.canSave());
}

void GroupEditorView::confirm() { saveAndFinish(model_); }

}  // namespace quorvel
