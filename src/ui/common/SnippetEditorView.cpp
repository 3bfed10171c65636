/*
 * Builds the snippet editor sheet from its template and keeps a snippet editor model in step with
 * the title entry and the command and notes text views. Every edit copies all three fields into
 * the model and enables the confirm button only while the model can save. Confirming saves and
 * closes through the sheet.
 */
#include "ui/common/SnippetEditorView.h"

#include "base/Translation.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {

std::unique_ptr<SnippetEditorView> SnippetEditorView::create(Gtk::Window& parent,
                                                             ModelContext& context,
                                                             std::shared_ptr<Snippet> snippet,
                                                             std::string initialCommand) {
    return UiTemplate::create<SnippetEditorView>("common/SnippetEditorView.ui", parent, context,
                                                 std::move(snippet), std::move(initialCommand));
}

// A null snippet opens the sheet for a new snippet, with the New and Add titles; a given one opens
// it for editing, with Edit and Save.
SnippetEditorView::SnippetEditorView(BaseObjectType* window,
                                     const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Window& parent,
                                     ModelContext& context, std::shared_ptr<Snippet> snippet,
                                     std::string initialCommand)
    : EditorSheet(window, builder, parent, snippet ? _("Edit Snippet") : _("New Snippet"),
                  snippet ? _("Save") : _("Add Snippet")),
      model_(context, std::move(snippet), std::move(initialCommand)),
      title_(builder, "title"),
      command_(UiTemplate::widget<Gtk::TextView>(builder, "command")),
      notes_(UiTemplate::widget<Gtk::TextView>(builder, "notes")) {
    title_.setPlaceholder(_("Restart systemd-resolved"));
    title_.set_text(model_.title());
    command_.get_buffer()->set_text(model_.command());
    notes_.get_buffer()->set_text(model_.notes());
    // The command field grows from 2 to 6 lines and the notes from 2 to 4.
    fitLines(UiTemplate::widget<Gtk::ScrolledWindow>(builder, "command-scroller"), command_, 2, 6);
    fitLines(UiTemplate::widget<Gtk::ScrolledWindow>(builder, "notes-scroller"), notes_, 2, 4);
    title_.signal_changed().connect([this] { update(); });
    command_.get_buffer()->signal_changed().connect([this] { update(); });
    notes_.get_buffer()->signal_changed().connect([this] { update(); });
    // Runs once at the start so the confirm button's state matches the loaded text before any
    // edit.
    update();
}

void SnippetEditorView::update() {
    model_.setTitle(title_.get_text());
    model_.setCommand(command_.get_buffer()->get_text());
    model_.setNotes(notes_.get_buffer()->get_text());
    confirmButton().set_sensitive(model_.canSave());
}

void SnippetEditorView::confirm() { saveAndFinish(model_); }

}  // namespace quorvel
