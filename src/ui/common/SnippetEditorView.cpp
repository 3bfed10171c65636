#include "ui/common/SnippetEditorView.h"

namespace quorvel {

namespace {
constexpr int kSheetWidthPoints = 440;
}

SnippetEditorView::SnippetEditorView(Gtk::Window& parent, ModelContext& context,
                                     std::shared_ptr<Snippet> snippet, std::string initialCommand)
    : EditorSheet(parent, snippet ? "Edit Snippet" : "New Snippet",
                  snippet ? "Save" : "Add Snippet", kSheetWidthPoints),
      model_(context, std::move(snippet), std::move(initialCommand)) {
    title_.setPlaceholder("Restart systemd-resolved");
    title_.set_text(model_.title());
    command_.set_monospace(true);
    command_.get_buffer()->set_text(model_.command());
    notes_.get_buffer()->set_text(model_.notes());
    fitLines(commandScroller_, command_, 2, 6);
    fitLines(notesScroller_, notes_, 2, 4);
    addField(title_);
    addBlock("Command", commandScroller_);
    addBlock("Notes", notesScroller_);
    title_.signal_changed().connect([this] { update(); });
    command_.get_buffer()->signal_changed().connect([this] { update(); });
    notes_.get_buffer()->signal_changed().connect([this] { update(); });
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
