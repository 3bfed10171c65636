#pragma once

#include <gtkmm/entry.h>

#include "core/sidebar/SnippetEditorModel.h"
#include "ui/common/EditorSheet.h"

namespace quorvel {

// The sheet that adds a snippet (snippet null, command starting as initialCommand) or
// edits one. Also opened by the assistant to save a suggested command.
class SnippetEditorView : public EditorSheet {
  public:
    SnippetEditorView(Gtk::Window& parent, ModelContext& context, std::shared_ptr<Snippet> snippet,
                      std::string initialCommand = {});

    SnippetEditorModel& model() { return model_; }
    EntryRowField& titleField() { return title_; }
    Gtk::TextView& commandField() { return command_; }

  protected:
    void confirm() override;

  private:
    void update();

    SnippetEditorModel model_;
    EntryRowField title_{"Title"};
    Gtk::ScrolledWindow commandScroller_, notesScroller_;
    Gtk::TextView command_, notes_;
};

}  // namespace quorvel
